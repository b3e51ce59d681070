# Fails the build with a clear message when the host-built tool is missing.
if(NOT EXISTS "${TOOL}")
    message(FATAL_ERROR
        "The host-built form compiler is missing: ${TOOL}\n"
        "Build the native preset first (cmake --preset native && cmake --build --preset native; "
        "scripts/build does this), or point QV_HOST_TOOLS_DIR at a folder with qvform.")
endif()
