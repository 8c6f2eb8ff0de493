# The programs as Windows users get them: a folder that runs as it is
# (oddeven.exe and oddeven-filter.exe with every DLL, Qt plugin and
# translation they need), an installer made with NSIS, and a zip of the
# folder. The DLLs are found from the programs' imports, not listed by hand.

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

set(CPACK_PACKAGE_NAME oddeven)
set(CPACK_PACKAGE_VENDOR "The oddeven developers")
set(CPACK_PACKAGE_VERSION ${ODDEVEN_FULL_VERSION})
set(CPACK_PACKAGE_FILE_NAME oddeven-${ODDEVEN_FULL_VERSION}-win64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Reorders a list: odd positions first, then even ones in reverse")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "oddeven")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/..)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/packaging/windows/licence.txt)
# The Start menu entry for the window.
set(CPACK_PACKAGE_EXECUTABLES "oddeven;Нечётные и чётные")
set(CPACK_NSIS_DISPLAY_NAME "Нечётные и чётные")
set(CPACK_NSIS_PACKAGE_NAME "Нечётные и чётные")
set(CPACK_NSIS_MUI_ICON ${ODDEVEN_ICO})
set(CPACK_NSIS_MUI_UNIICON ${ODDEVEN_ICO})
set(CPACK_NSIS_INSTALLED_ICON_NAME oddeven.exe)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer (NSIS's amd64 stub): a 64-bit Windows, or Wine, runs it
# without a 32-bit layer.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_GENERATOR NSIS64 ZIP)
include(CPack)
