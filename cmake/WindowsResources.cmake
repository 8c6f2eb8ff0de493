# The programs' Windows resources: an icon made from the SVG at build time
# (several sizes in one .ico), the application manifest and version
# information.
#
#   oddeven_windows_resources(TARGET NAME DESCRIPTION_RU DESCRIPTION_EN)

find_program(ODDEVEN_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ODDEVEN_ICOTOOL icotool REQUIRED)

set(ODDEVEN_ICO ${PROJECT_BINARY_DIR}/${ODDEVEN_APP_ID}.ico)
set(svg ${PROJECT_SOURCE_DIR}/packaging/${ODDEVEN_APP_ID}.svg)
set(pngs)
set(commands)
foreach(size 16 24 32 48 64 128 256)
    set(png ${PROJECT_BINARY_DIR}/icon-${size}.png)
    list(APPEND pngs ${png})
    list(APPEND commands COMMAND ${ODDEVEN_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
endforeach()
add_custom_command(OUTPUT ${ODDEVEN_ICO}
    ${commands}
    COMMAND ${ODDEVEN_ICOTOOL} -c -o ${ODDEVEN_ICO} ${pngs}
    DEPENDS ${svg}
    COMMENT "Making the Windows icon from the SVG"
    VERBATIM)
add_custom_target(oddeven_ico DEPENDS ${ODDEVEN_ICO})

function(oddeven_windows_resources target name ru en)
    set(ODDEVEN_RC_NAME ${name})
    set(ODDEVEN_RC_DESCRIPTION_RU ${ru})
    set(ODDEVEN_RC_DESCRIPTION_EN ${en})
    set(ODDEVEN_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/oddeven.manifest)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
    # The version comes from the header made at every build.
    set_source_files_properties(${rc} PROPERTIES
        OBJECT_DEPENDS "${ODDEVEN_ICO};${ODDEVEN_VERSION_HEADER};${ODDEVEN_MANIFEST}")
    target_sources(${target} PRIVATE ${rc})
    target_link_libraries(${target} PRIVATE oddeven_identity)
    add_dependencies(${target} oddeven_ico)
endfunction()
