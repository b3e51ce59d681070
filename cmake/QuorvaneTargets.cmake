# Shared compile settings for the project's own targets (not for third-party code).
function(qv_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(QV_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(WIN32)
        target_compile_definitions(${target} PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
        target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
        # Windows code is built for size: at -O3 the engine grew past 1 MiB.
        # Code whose speed is measured takes qv_speed_critical.
        target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Os>)
        # The runtime library's std::string members serve code built for size.
        target_compile_options(${target} PRIVATE
            "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/ExternString.h")
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
endfunction()

# Full optimisation for a target (or some of its sources) whose speed a bench
# measures: the interpreter (bench/interpreter), the 7-Zip decoders
# (bench/sevenzip-vs-7zz). Call after qv_target_defaults. In such a file, what
# runs once per run or only on an error is marked [[gnu::cold]], which GCC
# builds for size (at -O3 the engine's start-up code alone weighed ~40 KB more).
# The host tests spend their time in the same loops (decoding megabytes, the
# key derivation's half a million SHA-256 rounds): in the Debug build with the
# sanitizers these are compiled with -O1, which AddressSanitizer and UBSan
# check as well as unoptimised code and which runs several times faster.
function(qv_speed_critical target)
    if(WIN32)
        set(option $<$<CONFIG:Release>:-O3>)
    elseif(QV_SANITIZE)
        set(option $<$<CONFIG:Debug>:-O1>)
    else()
        return()
    endif()
    if(ARGN)
        set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS ${option})
    else()
        target_compile_options(${target} PRIVATE ${option})
    endif()
endfunction()

# A binary that setups ship (the engine stub, vro.lib): unused functions and data
# dropped, no symbol table. Every project target compiles into separate sections
# (qv_target_defaults) so that the linker can drop what is not called; a small
# handler of uncaught exceptions keeps the runtime's demangler out
# (platform/TerminateHandler.cpp). Each link prints the size beside the most the
# binary may weigh (limit in bytes).
function(qv_shipped_binary target limit)
    target_link_options(${target} PRIVATE -s -Wl,--gc-sections)
    target_link_libraries(${target} PRIVATE qv_terminate_handler)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DLIMIT=${limit}
                -P ${PROJECT_SOURCE_DIR}/cmake/ShippedSize.cmake
        VERBATIM)
endfunction()

if(QV_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# GoogleTest: Debian's prebuilt library on the host; built from Debian's sources with mingw.
if(WIN32)
    set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
else()
    find_package(GTest REQUIRED)
endif()

# Every test program that passed with some tests skipped (no display) exits with
# this code (tests/TestMain.cpp), which CTest reports as skipped, not passed.
set(QV_SKIPPED_EXIT 77)
# The last line a test program prints when every test ran to its end; a Wine test
# without it failed, whatever its exit code (tests/wine/qvisolate).
set(QV_TESTS_RAN_LINE "qv-tests: every test ran to its end")

# A GoogleTest program with the project's main function (tests/qv_test_main).
function(qv_add_test_program name)
    add_executable(${name} ${ARGN})
    qv_target_defaults(${name})
    target_link_libraries(${name} PRIVATE qv_test_main)
endfunction()

# Adds a test to CTest; the test reports a skip by exiting with QV_SKIPPED_EXIT.
#   qv_add_test(NAME COMMAND [ARGS...])
function(qv_add_test name)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE ${QV_SKIPPED_EXIT})
endfunction()

# Adds a test that runs Wine programs: it gets a Wine prefix of its own
# (build/wineprefixes/NAME, a copy of the checkout's) and, when the run has a
# display, an Xvfb display of its own (tests/wine/qvisolate), so that such tests
# run side by side.
function(qv_add_wine_test name)
    qv_add_test(${name} ${QV_ISOLATE} ${PROJECT_SOURCE_DIR}/build/wineprefixes/${name} ${ARGN})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "QV_TESTS_RAN_LINE=${QV_TESTS_RAN_LINE}"
                                                  "QV_SKIPPED_EXIT=${QV_SKIPPED_EXIT}")
endfunction()

# A Windows test program, run under Wine by CTest.
function(qv_add_win_test name)
    qv_add_test_program(${name} ${ARGN})
    qv_add_wine_test(${name} ${QV_WINE} $<TARGET_FILE:${name}>)
endfunction()

# A host test program (runs under the sanitizers).
function(qv_add_native_test name)
    qv_add_test_program(${name} ${ARGN})
    qv_add_test(${name} ${name})
endfunction()

# libFuzzer build (clang): every target gets coverage and ASan + UBSan; the fuzz
# targets in tests/fuzz add the fuzzer main.
if(QV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_compile_definitions(QV_FUZZING)
    add_link_options(-fsanitize=address,undefined)
endif()
