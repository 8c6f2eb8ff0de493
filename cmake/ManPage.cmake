# oddeven_add_man_page(TARGET PAGE): the man page PAGE (a source such as
# foo.1.in, with the version built filled in at build time) built along with
# TARGET and installed compressed, as Debian keeps them.
include(GNUInstallDirs)
if(WIN32)
    # Windows has no man pages: the programs' --help is the documentation.
    function(oddeven_add_man_page target page)
    endfunction()
    return()
endif()
find_program(ODDEVEN_GZIP gzip REQUIRED)

function(oddeven_add_man_page target page)
    get_filename_component(name ${page} NAME)
    string(REGEX REPLACE "\\.in$" "" name ${name})
    string(REGEX MATCH "[0-9]$" section ${name})
    get_filename_component(page ${page} ABSOLUTE)
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
    set(compressed ${configured}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${configured}
            -DHEADER=${ODDEVEN_VERSION_HEADER} -P ${PROJECT_SOURCE_DIR}/cmake/FillVersion.cmake
        COMMAND ${ODDEVEN_GZIP} -9n -c ${configured} > ${compressed}
        DEPENDS ${page} ${ODDEVEN_VERSION_HEADER} ${PROJECT_SOURCE_DIR}/cmake/FillVersion.cmake
        BYPRODUCTS ${configured}
        COMMENT "Making the man page ${name}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
    add_dependencies(${target}_man_page oddeven_version)
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
