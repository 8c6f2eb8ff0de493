; The Windows installer of "Нечётные и чётные" (oddeven), made by
; make-installer.sh from the folder `cmake --install` fills. Defines:
;   VERSION          the version as the program states it
;   VERSION_NUMBERS  the same as four numbers, a.b.c.d
;   LISTS            files.nsh and unfiles.nsh: the folder's files, and their
;                    removal, one line each
;   ICON, LICENCE    the installer's icon and the licence it shows
;   OUTFILE          the installer to write
;
; An install is for the current user (no administrator rights asked; the
; default for a user who is not an administrator) or for everyone (Program
; Files; the installer starts itself again with the rights it needs). A
; copy already installed is replaced where it is, in the same mode, its
; settings kept, and nothing of it is touched before the files are written:
; cancelling any page leaves it as it was. If the program is running, the
; user is asked to close it (a silent install, /S, then exits with status 2
; and changes nothing). Command line: /S, /D=FOLDER (a new install only),
; /ALLUSERS or /CURRENTUSER, /NOPATH, /L=1033 (English; Russian otherwise).

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma
OutFile "${OUTFILE}"
Name "$(Product)" "$(ProductInText)"
BrandingText " "

!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include WinMessages.nsh
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\oddeven"
!define APP_PATHS "Software\Microsoft\Windows\CurrentVersion\App Paths"
!define SYSTEM_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
; The longest PATH the installer's strings hold whole, with ';' and the
; program's folder added.
!define /math PATH_ROOM ${NSIS_MAX_STRLEN} - 2
; Where the program keeps its settings (QSettings' "oddeven", "oddeven").
!define SETTINGS_KEY "Software\oddeven"

Var AllUsers      ; 1: for everyone; 0: for the current user
Var Upgrading     ; 1: a copy is installed, in $INSTDIR
Var EnvironmentKey
Var ModePage
Var ForMe
Var ForEveryone

; --- Pages -----------------------------------------------------------------
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_LANGDLL_ALLLANGUAGES
!define MUI_LANGDLL_WINDOWTITLE "Язык установки — Setup language"
!define MUI_LANGDLL_INFO "Выберите язык установки. Choose the language of the setup."

Page custom ModePageShow ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipOnUpgrade
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckNotRunning
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\oddeven.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunProgram)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_RESERVEFILE_LANGDLL

; --- Texts -----------------------------------------------------------------
LangString Product ${LANG_RUSSIAN} "Нечётные и чётные"
LangString Product ${LANG_ENGLISH} "Odd and Even"
; (As the installer's own sentences name it.)
LangString ProductInText ${LANG_RUSSIAN} "«Нечётные и чётные»"
LangString ProductInText ${LANG_ENGLISH} "Odd and Even"
LangString Publisher ${LANG_RUSSIAN} "Разработчики oddeven"
LangString Publisher ${LANG_ENGLISH} "The oddeven developers"
LangString ModeTitle ${LANG_RUSSIAN} "Для кого установить программу"
LangString ModeTitle ${LANG_ENGLISH} "Who the program is installed for"
LangString ModeText ${LANG_RUSSIAN} "Выберите, кто сможет запускать «Нечётные и чётные» на этом компьютере."
LangString ModeText ${LANG_ENGLISH} "Choose who can run Odd and Even on this computer."
LangString ForMe ${LANG_RUSSIAN} "Только для меня (права администратора не нужны)"
LangString ForMe ${LANG_ENGLISH} "Just for me (no administrator rights needed)"
LangString ForEveryone ${LANG_RUSSIAN} "Для всех пользователей компьютера (нужны права администратора)"
LangString ForEveryone ${LANG_ENGLISH} "For everyone who uses this computer (administrator rights needed)"
LangString NoRights ${LANG_RUSSIAN} "Не удалось получить права администратора. Установите программу только для себя или попробуйте ещё раз."
LangString NoRights ${LANG_ENGLISH} "Administrator rights could not be had. Install the program just for yourself, or try again."
LangString ProgramSection ${LANG_RUSSIAN} "Программа"
LangString ProgramSection ${LANG_ENGLISH} "The program"
LangString PathSection ${LANG_RUSSIAN} "Команды в PATH"
LangString PathSection ${LANG_ENGLISH} "Commands on PATH"
LangString ProgramText ${LANG_RUSSIAN} "Окно «Нечётные и чётные» и команда oddeven-filter, с ярлыком в меню «Пуск»."
LangString ProgramText ${LANG_ENGLISH} "The Odd and Even window and the oddeven-filter command, with a Start menu entry."
LangString PathText ${LANG_RUSSIAN} "Папка программы добавляется в переменную PATH: команды oddeven и oddeven-filter работают в новом окне командной строки. При удалении она убирается оттуда."
LangString PathText ${LANG_ENGLISH} "The program's folder is added to the PATH variable: the oddeven and oddeven-filter commands work in a new command prompt. Uninstalling takes it out again."
LangString PathTooLong ${LANG_RUSSIAN} "Переменная PATH слишком длинная, чтобы изменить её безопасно; она оставлена как есть."
LangString PathTooLong ${LANG_ENGLISH} "The PATH variable is too long to be changed safely; it is left as it is."
LangString Running ${LANG_RUSSIAN} "Программа «Нечётные и чётные» (или команда oddeven-filter) сейчас запущена из папки $INSTDIR. Закройте её и нажмите «Повтор»."
LangString Running ${LANG_ENGLISH} "Odd and Even (or the oddeven-filter command) is running from $INSTDIR. Close it, then choose Retry."
LangString RunProgram ${LANG_RUSSIAN} "Запустить «Нечётные и чётные»"
LangString RunProgram ${LANG_ENGLISH} "Run Odd and Even"

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "Нечётные и чётные"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "Разработчики oddeven"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка «Нечётные и чётные»"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "© 2026 разработчики oddeven, лицензия MIT"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "Odd and Even"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "The oddeven developers"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "Odd and Even setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "© 2026 the oddeven developers, MIT licence"

; --- Shared by the installer and the uninstaller ---------------------------
!macro Shared un
; The mode's registry root (SHCTX), shortcuts and the PATH it changes.
Function ${un}UseMode
    ${If} $AllUsers == 1
        SetShellVarContext all
        StrCpy $EnvironmentKey "${SYSTEM_ENVIRONMENT}"
    ${Else}
        SetShellVarContext current
        StrCpy $EnvironmentKey "Environment"
    ${EndIf}
FunctionEnd

; Whether the user is an administrator (with the rights of one now).
Function ${un}IsAdmin
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
FunctionEnd

; $R0, the PATH variable, with every entry that is $INSTDIR taken out
; (compared as Windows compares names, in either case).
Function ${un}PathWithout
    StrCpy $R1 ""
    ${Do}
        ; The next entry: up to the next ';'.
        StrCpy $R2 0
        ${Do}
            StrCpy $R3 $R0 1 $R2
            ${IfThen} $R3 == ";" ${|} ${ExitDo} ${|}
            ${IfThen} $R3 == "" ${|} ${ExitDo} ${|}
            IntOp $R2 $R2 + 1
        ${Loop}
        StrCpy $R4 $R0 $R2
        IntOp $R2 $R2 + 1
        StrCpy $R0 $R0 "" $R2
        ${If} $R4 != ""
        ${AndIf} $R4 != $INSTDIR
        ${AndIf} $R4 != "$INSTDIR\"
            ${If} $R1 == ""
                StrCpy $R1 $R4
            ${Else}
                StrCpy $R1 "$R1;$R4"
            ${EndIf}
        ${EndIf}
    ${LoopUntil} $R3 == ""
    StrCpy $R0 $R1
FunctionEnd

; The PATH of the mode, in $R0; empty, with the error flag, if it is too
; long for the installer's strings (it is then never written back: a cut
; PATH would lose the user's entries).
Function ${un}ReadPath
    ClearErrors
    ${If} $AllUsers == 1
        ReadRegStr $R0 HKLM $EnvironmentKey "Path"
    ${Else}
        ReadRegStr $R0 HKCU $EnvironmentKey "Path"
    ${EndIf}
    ClearErrors
    StrLen $R1 $R0
    StrLen $R2 $INSTDIR
    IntOp $R1 $R1 + $R2
    ${If} $R1 >= ${PATH_ROOM}
        StrCpy $R0 ""
        SetErrors
    ${EndIf}
FunctionEnd

; (A PATH left empty is taken away: the user had none before.)
Function ${un}WritePath
    ${If} $AllUsers == 1
        WriteRegExpandStr HKLM $EnvironmentKey "Path" $R0
    ${ElseIf} $R0 == ""
        DeleteRegValue HKCU $EnvironmentKey "Path"
    ${Else}
        WriteRegExpandStr HKCU $EnvironmentKey "Path" $R0
    ${EndIf}
    ; Programs started from now on see it.
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

Function ${un}RemoveFromPath
    Call ${un}ReadPath
    ${IfNot} ${Errors}
        StrCpy $R5 $R0
        Call ${un}PathWithout
        ${If} $R0 != $R5
            Call ${un}WritePath
        ${EndIf}
    ${EndIf}
FunctionEnd

; Waits until no program of the folder runs (each of its programs and
; libraries can be opened for writing); with /S, or if the user gives up,
; exits with status 2, nothing changed.
Function ${un}CheckNotRunning
    ${Do}
        StrCpy $R0 0
        FindFirst $R1 $R2 "$INSTDIR\*.*"
        ${DoWhile} $R2 != ""
            ${GetFileExt} $R2 $R3
            ${If} $R3 == "exe"
            ${OrIf} $R3 == "dll"
                ClearErrors
                FileOpen $R4 "$INSTDIR\$R2" a
                ${If} ${Errors}
                    StrCpy $R0 1
                ${Else}
                    FileClose $R4
                ${EndIf}
            ${EndIf}
            FindNext $R1 $R2
        ${Loop}
        FindClose $R1
        ${IfThen} $R0 == 0 ${|} ${ExitDo} ${|}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro Shared ""
!insertmacro Shared "un."

; --- The installer ----------------------------------------------------------
Section "!$(ProgramSection)" ProgramSection
    SectionIn RO
    Call CheckNotRunning
    SetOutPath "$INSTDIR"
    !include "${LISTS}/files.nsh"
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ; The Start menu entry, named as the user reads it; the uninstaller is
    ; found in Windows' own list of programs.
    CreateShortcut "$SMPROGRAMS\$(Product).lnk" "$INSTDIR\oddeven.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Shortcut" "$SMPROGRAMS\$(Product).lnk"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Language" "$LANGUAGE"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "$(Product)"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "$(Publisher)"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\oddeven.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
    ; Win+R and ShellExecute find the programs by name.
    WriteRegStr SHCTX "${APP_PATHS}\oddeven.exe" "" "$INSTDIR\oddeven.exe"
    WriteRegStr SHCTX "${APP_PATHS}\oddeven.exe" "Path" "$INSTDIR"
    WriteRegStr SHCTX "${APP_PATHS}\oddeven-filter.exe" "" "$INSTDIR\oddeven-filter.exe"
    WriteRegStr SHCTX "${APP_PATHS}\oddeven-filter.exe" "Path" "$INSTDIR"
SectionEnd

Section "$(PathSection)" PathSection
    Call ReadPath
    ${If} ${Errors}
        DetailPrint "$(PathTooLong)"
        MessageBox MB_OK|MB_ICONINFORMATION "$(PathTooLong)" /SD IDOK
        WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "OnPath" 0
    ${Else}
        StrCpy $R5 $R0
        Call PathWithout
        ${If} $R0 == $R5 ; not there yet
            ${If} $R0 == ""
                StrCpy $R0 "$INSTDIR"
            ${Else}
                StrCpy $R0 "$R0;$INSTDIR"
            ${EndIf}
            Call WritePath
        ${EndIf}
        WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "OnPath" 1
    ${EndIf}
SectionEnd

; An upgrade with the PATH entry unticked takes it out.
Section "-NotOnPath"
    ${IfNot} ${SectionIsSelected} ${PathSection}
        Call RemoveFromPath
        WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "OnPath" 0
    ${EndIf}
SectionEnd

Function .onInit
    ${GetParameters} $R9
    ; A copy installed already: replaced where it is, in its mode (the
    ; current user's first), in the language it was installed in.
    StrCpy $Upgrading 0
    StrCpy $LANGUAGE ${LANG_RUSSIAN}
    ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
        StrCpy $AllUsers 0
        StrCpy $Upgrading 1
    ${Else}
        ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $R0 != ""
            StrCpy $AllUsers 1
            StrCpy $Upgrading 1
        ${EndIf}
    ${EndIf}
    ${If} $Upgrading == 1
        StrCpy $INSTDIR $R0
        Call UseMode
        ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "Language"
        ${IfThen} $R1 != "" ${|} StrCpy $LANGUAGE $R1 ${|}
        ; The PATH as the user chose it then.
        ReadRegDWORD $R1 SHCTX "${UNINSTALL_KEY}" "OnPath"
        ${If} $R1 != 1
            !insertmacro UnselectSection ${PathSection}
        ${EndIf}
    ${Else}
        Call IsAdmin
        StrCpy $AllUsers $0 ; everyone's by default for an administrator
        ClearErrors
        ${GetOptions} $R9 "/ALLUSERS" $R8
        ${IfNot} ${Errors}
            StrCpy $AllUsers 1
        ${EndIf}
        ClearErrors
        ${GetOptions} $R9 "/CURRENTUSER" $R8
        ${IfNot} ${Errors}
            StrCpy $AllUsers 0
        ${EndIf}
        Call UseMode
        ${If} $INSTDIR == "" ; (not given with /D)
            Call DefaultFolder
        ${EndIf}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R9 "/NOPATH" $R8
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${PathSection}
    ${EndIf}
    ; The language: Russian unless the user picks English (/L=1033 for a
    ; silent install; kept when started again with the rights).
    ClearErrors
    ${GetOptions} $R9 "/L=" $R8
    ${If} ${Errors}
        !insertmacro MUI_LANGDLL_DISPLAY
    ${Else}
        StrCpy $LANGUAGE $R8
    ${EndIf}
    ; Everyone's install by one who is not an administrator now: a silent
    ; one can't ask for the rights.
    Call IsAdmin
    ${If} $AllUsers == 1
    ${AndIf} $0 == 0
    ${AndIf} ${Silent}
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

Function DefaultFolder
    ${If} $AllUsers == 1
        StrCpy $INSTDIR "$PROGRAMFILES64\oddeven"
    ${Else}
        StrCpy $INSTDIR "$LOCALAPPDATA\Programs\oddeven"
    ${EndIf}
FunctionEnd

Function SkipOnUpgrade
    ${IfThen} $Upgrading == 1 ${|} Abort ${|}
FunctionEnd

Function ModePageShow
    ; (Nothing to choose for an upgrade, or once started again with the
    ; rights for everyone's install.)
    ${IfThen} $Upgrading == 1 ${|} Abort ${|}
    ${GetParameters} $R9
    ClearErrors
    ${GetOptions} $R9 "/ELEVATED" $R8
    ${IfNot} ${Errors}
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "$(ModeTitle)" "$(ModeText)"
    nsDialogs::Create 1018
    Pop $ModePage
    ${NSD_CreateRadioButton} 0 20u 100% 12u "$(ForMe)"
    Pop $ForMe
    ${NSD_CreateRadioButton} 0 40u 100% 12u "$(ForEveryone)"
    Pop $ForEveryone
    ${If} $AllUsers == 1
        ${NSD_Check} $ForEveryone
    ${Else}
        ${NSD_Check} $ForMe
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ForEveryone $R0
    ${If} $R0 == ${BST_CHECKED}
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call UseMode
    Call DefaultFolder
    Call IsAdmin
    ${If} $AllUsers == 1
    ${AndIf} $0 == 0
        ; Started again with the rights, in the language chosen; this one
        ; ends.
        ClearErrors
        ExecShell "runas" "$EXEPATH" "/ALLUSERS /ELEVATED /L=$LANGUAGE"
        ${If} ${Errors}
            MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoRights)"
            Abort
        ${EndIf}
        Quit
    ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${ProgramSection} "$(ProgramText)"
    !insertmacro MUI_DESCRIPTION_TEXT ${PathSection} "$(PathText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; --- The uninstaller --------------------------------------------------------
Function un.onInit
    ; The mode of the copy in this folder.
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == $INSTDIR
        StrCpy $AllUsers 1
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call un.UseMode
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "Language"
    ${IfThen} $R0 != "" ${|} StrCpy $LANGUAGE $R0 ${|}
    Call un.IsAdmin
    ${If} $AllUsers == 1
    ${AndIf} $0 == 0
        ${If} ${Silent}
            SetErrorLevel 2
            Quit
        ${EndIf}
        ClearErrors
        ExecShell "runas" "$EXEPATH" "_?=$INSTDIR"
        ${If} ${Errors}
            MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoRights)"
            SetErrorLevel 2
        ${EndIf}
        Quit
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Call un.CheckNotRunning
    ReadRegDWORD $R0 SHCTX "${UNINSTALL_KEY}" "OnPath"
    ${If} $R0 == 1
        Call un.RemoveFromPath
    ${EndIf}
    ReadRegStr $R0 SHCTX "${UNINSTALL_KEY}" "Shortcut"
    ${If} $R0 != ""
        Delete "$R0"
    ${EndIf}
    !include "${LISTS}/unfiles.nsh"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DeleteRegKey SHCTX "${APP_PATHS}\oddeven.exe"
    DeleteRegKey SHCTX "${APP_PATHS}\oddeven-filter.exe"
    ; The program's settings, kept by an upgrade, go with it.
    DeleteRegKey HKCU "${SETTINGS_KEY}"
SectionEnd
