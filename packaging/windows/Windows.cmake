# The programs as Windows users get them: a folder that runs as it is
# (oddeven.exe and oddeven-filter.exe with every DLL, Qt plugin and
# translation they need), a zip of the folder, and an installer made with
# NSIS (installer.nsi). The DLLs are found from the programs' imports, not
# listed by hand.

# Qt's plugins the window loads: the platform, the style, the .ico reader.
foreach(plugin platforms:QWindowsIntegrationPlugin styles:QWindowsVistaStylePlugin
        imageformats:QICOPlugin)
    string(REPLACE ":" ";" plugin ${plugin})
    list(GET plugin 0 folder)
    list(GET plugin 1 name)
    install(FILES $<TARGET_FILE:Qt6::${name}> DESTINATION ${folder})
endforeach()

# Every DLL the programs and plugins import that is not Windows' own, from
# Qt's folder and the compiler's, worked out from their imports at install.
find_program(ODDEVEN_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(ODDEVEN_STRIP x86_64-w64-mingw32-strip REQUIRED)
install(CODE "
    set(FOLDER \"\${CMAKE_INSTALL_PREFIX}\")
    set(SEARCH \"${ODDEVEN_WINDOWS_QT}/bin;${ODDEVEN_MINGW_RUNTIME};/usr/x86_64-w64-mingw32/lib\")
    set(OBJDUMP \"${ODDEVEN_OBJDUMP}\")
    set(STRIP \"${ODDEVEN_STRIP}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/DeployDlls.cmake\")
")

# Qt's own texts in Russian (the same file on every system).
set(ODDEVEN_QT_TRANSLATION /usr/share/qt6/translations/qtbase_ru.qm CACHE FILEPATH
    "Qt's Russian translation, installed beside the window")
install(FILES ${ODDEVEN_QT_TRANSLATION} DESTINATION translations)

# Our licence, and Qt's: the LGPL asks those who pass its libraries on to
# pass on its text and where its source is.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(DIRECTORY ${ODDEVEN_WINDOWS_QT}/share/oddeven-qt/ DESTINATION Qt)

# The zip of the folder (cpack); the installer is made from the same folder
# by make-installer.sh (scripts/windows.sh runs both).
set(CPACK_PACKAGE_NAME oddeven)
set(CPACK_PACKAGE_VENDOR "The oddeven developers")
set(CPACK_PACKAGE_VERSION ${ODDEVEN_FULL_VERSION})
set(CPACK_PACKAGE_FILE_NAME oddeven-${ODDEVEN_FULL_VERSION}-win64)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/..)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_GENERATOR ZIP)
include(CPack)
