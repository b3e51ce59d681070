# The stock wizard pages and starter project shipped with the tools
# (tools/stock): the one list of the pages for every build step that compiles
# or copies them.
set(QV_STOCK_DIR ${CMAKE_SOURCE_DIR}/tools/stock)
set(QV_STOCK_PAGES welcome license destination features progress finish maintenance)

# Compiles stock page PAGE with the form compiler QVFORM into
# OUT/<page>.dfm, with its rule file OUT/<page>.dfm.vrof (copied, or empty when
# the page has none). CHECK is a command run first (it may test the compiler);
# DEPENDS adds dependencies. The dialog file's path is appended to the list
# variable OUT_LIST.
function(qv_compile_stock_page page qvform out out_list)
    cmake_parse_arguments(arg "" "" "CHECK;DEPENDS" ${ARGN})
    if(NOT arg_CHECK)
        set(arg_CHECK ${CMAKE_COMMAND} -E true)
    endif()
    set(src ${QV_STOCK_DIR}/pages/${page}.txt)
    set(rules ${QV_STOCK_DIR}/pages/${page}.dfm.vrof)
    if(EXISTS ${rules})
        set(make_rules ${CMAKE_COMMAND} -E copy ${rules} ${out}/${page}.dfm.vrof)
    else()
        set(rules)
        set(make_rules ${CMAKE_COMMAND} -E touch ${out}/${page}.dfm.vrof)
    endif()
    add_custom_command(
        OUTPUT ${out}/${page}.dfm ${out}/${page}.dfm.vrof
        COMMAND ${arg_CHECK}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
        COMMAND ${qvform} compile ${src} -o ${out}/${page}.dfm
        COMMAND ${make_rules}
        DEPENDS ${src} ${rules} ${arg_DEPENDS}
        COMMENT "Compiling dialog ${page}.dfm"
        VERBATIM)
    set(${out_list} ${${out_list}} ${out}/${page}.dfm PARENT_SCOPE)
endfunction()
