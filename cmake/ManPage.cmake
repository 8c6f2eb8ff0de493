# oddeven_add_man_page(TARGET PAGE): the man page PAGE (a source such as
# foo.1.in, with the version filled in from ODDEVEN_FULL_VERSION) built along
# with TARGET and installed compressed, as Debian keeps them.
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
    set(configured ${CMAKE_CURRENT_BINARY_DIR}/${name})
    configure_file(${page} ${configured} @ONLY)
    set(compressed ${configured}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${ODDEVEN_GZIP} -9n -c ${configured} > ${compressed}
        DEPENDS ${configured}
        COMMENT "Compressing the man page ${name}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
