# oddeven_add_man_page(TARGET PAGE): installs the man page PAGE (a source file
# such as foo.1) compressed, as Debian keeps them, built along with TARGET.
include(GNUInstallDirs)
find_program(ODDEVEN_GZIP gzip REQUIRED)

function(oddeven_add_man_page target page)
    get_filename_component(name ${page} NAME)
    string(REGEX MATCH "[0-9]$" section ${name})
    set(source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${ODDEVEN_GZIP} -9n -c ${source} > ${compressed}
        DEPENDS ${source}
        COMMENT "Compressing the man page ${name}"
        VERBATIM)
    add_custom_target(${target}_man_page ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
