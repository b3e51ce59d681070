# Prints the size of a shipped binary after each link, beside the most it may
# weigh (a setup carries it; see README.md). Over the limit, the build fails.
#   cmake -DFILE=path -DLIMIT=bytes -P ShippedSize.cmake
file(SIZE "${FILE}" size)
get_filename_component(name "${FILE}" NAME)
math(EXPR percent "${size} * 100 / ${LIMIT}")
if(size GREATER LIMIT)
    message(FATAL_ERROR "${name}: ${size} bytes, over its limit of ${LIMIT} bytes")
else()
    message(STATUS "${name}: ${size} bytes, ${percent}% of its limit of ${LIMIT} bytes")
endif()
