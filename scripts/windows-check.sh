#!/usr/bin/env bash
# The Windows build as a user would try it, under Wine on the current X
# display (run it through scripts/under-window-manager.sh): the window from
# build/windows/oddeven/ driven by keys (the a..e job, the tab order, Enter on
# the buttons, undo), an error box, a file named on the command line; then the
# installer: installed silently into a folder with Cyrillic and spaces, the
# command line (PATH), a newer installer refused while the program runs and
# then upgrading in place, and uninstalled silently, leaving nothing.
#
#   scripts/windows-check.sh INSTALLER.exe
set -euo pipefail
if [ "${1-}" = "--help" ] || [ $# -ne 1 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ "${1-}" = "--help" ] && exit 0 || exit 2
fi
installer=$(realpath "$1")
cd "$(dirname "$0")/.."
here=$PWD
source scripts/wine-env.sh
work=$(mktemp -d)
# (What is left running at the end is stopped with the project's Wine
# prefix: its server ends every program of that prefix, all started here.)
# (The marker's clipboard owner, below, if one is up, is stopped by its id.)
clipboard_owner=
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true
    [ -z "$clipboard_owner" ] || kill "$clipboard_owner" 2>/dev/null || true' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# The window titled $1, once it is up.
window() {
    local id=
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || fail "no window \"$1\" appeared"
    echo "$id"
}

# Closes a window as a user does (its close button: the window manager asks
# the program to close it).
close() {
    wmctrl -ic "$(printf '0x%x' "$1")"
}

keys() {
    xdotool key --delay 60 "$@"
}

type_text() {
    xdotool type --delay 60 "$1"
}

# Lines typed as a user types them: Enter between them.
type_lines() {
    local first=1 line
    for line in "$@"; do
        [ "$first" = 1 ] || keys Return
        first=0
        type_text "$line"
    done
}

# What the box with the focus holds: selected, copied, read from the X
# clipboard that Wine shares. The clipboard holds a marker of ours until the
# copy takes it over, so the text read is never an earlier copy's; empty if
# nothing was copied within 5 s.
marker="(windows-check: nothing copied yet)"
focused_text() {
    local text=
    printf '%s' "$marker" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
    clipboard_owner=$!
    for _ in $(seq 50); do
        [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$marker" ] && break
        sleep 0.1
    done
    keys ctrl+a ctrl+c
    for _ in $(seq 50); do
        text=$(xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
        [ "$text" != "$marker" ] && break
        sleep 0.1
    done
    kill "$clipboard_owner" 2>/dev/null || true
    wait "$clipboard_owner" 2>/dev/null || true
    clipboard_owner=
    [ "$text" != "$marker" ] && printf '%s' "$text"
    return 0
}

# Waits until the box with the focus holds $1 (a window shows before the
# program has read its file, and takes keys a moment after it shows);
# prints what it last held. With FORM X Y after it, the box at x,y of the
# form is clicked into before each look (click, below).
text_becomes() {
    local text=
    for _ in $(seq 20); do
        [ $# -eq 4 ] && click "$2" "$3" "$4"
        text=$(focused_text)
        [ "$text" = "$1" ] && break
        sleep 0.2
    done
    printf '%s' "$text"
    [ "$text" = "$1" ]
}

# Waits until the box with the focus takes keys (a key typed before is
# lost): types a letter over its text until the letter shows, then deletes it.
takes_keys() {
    for _ in $(seq 20); do
        keys ctrl+a x
        [ "$(focused_text)" = x ] && keys BackSpace && return 0
        sleep 0.2
    done
    fail "the box with the focus takes no keys"
}

# --- The ready-to-run folder ----------------------------------------------
wine "$here/build/windows/oddeven/oddeven.exe" &
form=$(window Form1)
xdotool windowactivate --sync "$form" 2>/dev/null || true
takes_keys
eval "$(xdotool getwindowgeometry --shell "$form")"
echo "window Form1: client ${WIDTH}x${HEIGHT} at ${X},${Y}"
# The boxes, buttons and focus: Memo1 first.
type_lines a b c d e
keys Tab                    # Memo2
type_text "notes"
keys Tab Return             # Button1: load
keys Tab Return             # Button2: the result
keys shift+Tab shift+Tab    # back to Memo2
result=$(text_becomes $'b\nd\ne\nc\na') || fail "the result box holds: $result"
echo "a..e gives b d e c a; Tab, Enter on the buttons work"
keys ctrl+z
undone=$(text_becomes notes) || fail "Ctrl+Z brought back: $undone"
echo "Ctrl+Z after the result brings back what the box held"
close "$form"
wait

# An error box over the form: a file that isn't there, named on the command
# line; then a file that is.
wine "$here/build/windows/oddeven/oddeven.exe" 'C:\nowhere\missing.txt' &
window "Ошибка" >/dev/null
echo "a missing file on the command line: the error box \"Ошибка\""
keys Return
close "$(window Form1)"
wait
printf 'один\r\nдва\r\nтри\r\n' >"$work/список.txt"
wine "$here/build/windows/oddeven/oddeven.exe" "$(winepath -w "$work/список.txt")" &
form=$(window Form1)
opened=$(text_becomes $'один\nдва\nтри') ||
    fail "the file opened from the command line shows: $opened"
echo "a Cyrillic file name on the command line opens in the left box"
close "$form"
wait

# Files keep their encoding: a list opened (Ctrl+O, the dialog Windows
# shows) from Windows-1251, UTF-16 or UTF-8 with its mark is saved (Ctrl+S)
# in the same encoding, its lines ending in CRLF.
# Clicks what is at x,y in the client area of the form $1, as a user does:
# Memo1 at 100,90, Memo2 at 330,90, Button1 at 116,157, Button2 at 332,157.
# (A click also makes the form active again, which Wine leaves inactive when
# its dialog closes; and the Enter that closed the dialog can come to the
# form as a key still held, which a button takes for a repeat.)
click() {
    xdotool mousemove --sync --window "$1" "$2" "$3" click 1
    sleep 0.3
}
# Types the path $2 as the file name in the file dialog titled $1, once it
# is up, and waits until the dialog has closed.
answer_dialog() {
    window "$1" >/dev/null
    sleep 1.5 # (its name field takes keys a moment after it shows)
    keys ctrl+a
    type_text "$2"
    keys Return
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    fail "the dialog \"$1\" stayed open after a file name was typed"
}
# One list's way through Open and Save, in encoding $1.
round_trip() {
    local encoding=$1 mark
    case $encoding in
    CP1251) mark= ;;
    UTF-16LE) mark='\xFF\xFE' ;;
    UTF-8) mark='\xEF\xBB\xBF' ;;
    esac
    rm -f "$work/saved-$encoding.txt"
    { printf "$mark"; printf 'один\r\nдва\r\nтри\r\n' | iconv -t "$encoding"; } >"$work/list-$encoding.txt"
    { printf "$mark"; printf 'два\r\nтри\r\nодин\r\n' | iconv -t "$encoding"; } >"$work/expected-$encoding.txt"
    wine "$here/build/windows/oddeven/oddeven.exe" &
    echo $! >"$work/round-trip.pid"
    form=$(window Form1)
    takes_keys
    keys ctrl+o
    answer_dialog "Открыть файл" "$(winepath -w "$work/list-$encoding.txt")"
    if [ "$encoding" = CP1251 ]; then
        window "Кодировка файла" >/dev/null
        keys Return # read as Windows-1251: yes
    fi
    opened=$(text_becomes $'один\nдва\nтри' "$form" 100 90) || # Memo1
        fail "the $encoding list opened as: $opened"
    click "$form" 116 157 # Button1: load
    click "$form" 332 157 # Button2: the result
    result=$(text_becomes $'два\nтри\nодин' "$form" 330 90) || # Memo2
        fail "the $encoding list's result: $result"
    keys ctrl+s
    answer_dialog "Сохранить результат" "$(winepath -w "$work/saved-$encoding.txt")"
    for _ in $(seq 50); do [ -s "$work/saved-$encoding.txt" ] && break; sleep 0.2; done
    cmp -s "$work/saved-$encoding.txt" "$work/expected-$encoding.txt" ||
        fail "the $encoding list was saved as: $(od -c "$work/saved-$encoding.txt" | head -n 3)"
    close "$form"
    wait
}
# (Keys and clicks made up for Wine are now and then lost on a busy
# machine: a way that fails is tried once more, saying so, from the start.)
for encoding in CP1251 UTF-16LE UTF-8; do
    if ! (round_trip "$encoding"); then
        kill "$(cat "$work/round-trip.pid")" 2>/dev/null || true
        echo "(once more, from the start)"
        (round_trip "$encoding") || exit 1
    fi
done
echo "lists opened from Windows-1251, UTF-16 and UTF-8 with its mark are saved as they came in"

# --- The filter, from a Unix shell ----------------------------------------
filter=$here/build/windows/oddeven/oddeven-filter.exe
printf 'a\nb\nc\nd\ne\n' >"$work/in.txt"
out=$(wine "$filter" <"$work/in.txt" | tr '\n' ' ') || fail "the filter fails on a file as its input"
[ "$out" = "b d e c a " ] || fail "the filter wrote for a file as its input: $out"
seq 200000 >"$work/long.txt"
quiet=$( (wine "$filter" "$(winepath -w "$work/long.txt")" | head -n 1 >/dev/null) 2>&1 || true)
[ -z "$quiet" ] || fail "the filter, its reader gone, says: $quiet"
echo "the filter reads a file as its standard input, and is quiet when its reader goes away"

# --- On Wine's own desktop --------------------------------------------------
# Wine draws the frames there, as Windows does (no X window manager), and a
# probe of ours asks Windows for the window's rectangle: the form's outer
# rectangle is the designed one, 192,125 465x225; at twice the scale, twice
# that (within a device pixel: Wine draws the frame unscaled, so its
# margins are half pixels of the form's).
probe=$(winepath -w "$here/build/windows/build/mainwindow/winprobe.exe")
for scale in 1 2; do
    rm -f "$work/outer"
    # (A program on the desktop gets the environment of the desktop's own
    # process: the scale is set by the command that starts it.)
    wine explorer /desktop=oddeven-check,1600x1200 cmd /c \
        "set QT_SCALE_FACTOR=$scale&& $(winepath -w "$here/build/windows/oddeven/oddeven.exe")" &
    wine explorer /desktop=oddeven-check,1600x1200 "$probe" window Form1 "$(winepath -w "$work/outer")"
    for _ in $(seq 150); do [ -s "$work/outer" ] && break; sleep 0.2; done
    wait
    outer=$(cat "$work/outer" 2>/dev/null || true)
    read -r x y w h < <(sed -n 's/^\([0-9]*\),\([0-9]*\) \([0-9]*\)x\([0-9]*\) .*/\1 \2 \3 \4/p' \
        <<<"$outer") || fail "no window Form1 on Wine's own desktop at scale $scale: $outer"
    within() { [ $(($1 - $2)) -le "$3" ] && [ $(($2 - $1)) -le "$3" ]; }
    slack=$((scale - 1))
    within "$x" $((192 * scale)) $slack && within "$y" $((125 * scale)) $slack &&
        within "$w" $((465 * scale)) $slack && within "$h" $((225 * scale)) $slack ||
        fail "on Wine's own desktop at scale $scale, Windows measures the form as $outer"
    echo "on Wine's own desktop at scale $scale, Windows measures the form as $outer"
done

# --- The installer ---------------------------------------------------------
# Installed silently into a folder with Cyrillic and spaces (for everyone:
# Wine's user is an administrator), upgraded in place by a newer installer,
# refused while the program runs, and uninstalled, leaving nothing.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\oddeven'
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
folder_win='C:\Программы для проверки\Нечётные и чётные'
folder=$WINEPREFIX/drive_c/Программы\ для\ проверки/Нечётные\ и\ чётные
# A value of the registry ("TYPE DATA"); empty if none.
value() {
    wine "$probe" value "$1" "$2" 2>/dev/null || true
}
# A PATH variable's entries, each between semicolons: ";A;B;".
entries() {
    local path
    path=$(value "$1" Path)
    echo ";${path#* };"
}
# Runs an installer as cmd runs it (/D takes the rest of the command line,
# spaces and all, unquoted); its status.
install() {
    local status=0
    wine cmd /c "$(winepath -w "$1") ${*:2}" </dev/null >/dev/null 2>&1 || status=$?
    echo "$status"
}
# The files installed are the folder's, every one of them.
complete() {
    diff <(cd "$here/build/windows/oddeven" && find . -type f | sort) \
        <(cd "$folder" && find . -type f ! -name Uninstall.exe | sort) >/dev/null
}
# (A copy an earlier run left, cut short, is uninstalled first: the prefix
# is kept between runs.)
for key in "$uninstall_key" 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\oddeven'; do
    left=$(value "$key" InstallLocation)
    if [ -n "$left" ]; then
        echo "(uninstalling the copy an earlier run left in ${left#REG_SZ })"
        left=$(winepath -u "${left#REG_SZ }")
        wine "$left/Uninstall.exe" /S || true
        for _ in $(seq 50); do [ ! -e "$left" ] && break; sleep 0.2; done
    fi
done
touch "$work/before-install"
[ "$(install "$installer" /S "/D=$folder_win")" = 0 ] || fail "the installer failed"
complete || fail "the installer did not put the whole folder in $folder"
version=$(value "$uninstall_key" DisplayVersion)
[ "$(value "$uninstall_key" InstallLocation)" = "REG_SZ $folder_win" ] ||
    fail "the uninstall entry's folder: $(value "$uninstall_key" InstallLocation)"
[ "$(value "$uninstall_key" DisplayName)" = "REG_SZ Нечётные и чётные" ] &&
    [ "$(value "$uninstall_key" Publisher)" = "REG_SZ Разработчики oddeven" ] ||
    fail "the uninstall entry is not Russian"
for dword in EstimatedSize NoModify NoRepair; do
    case $(value "$uninstall_key" $dword) in
    "REG_DWORD 0x"*) ;;
    *) fail "the uninstall entry's $dword: $(value "$uninstall_key" $dword)" ;;
    esac
done
[ "$(value "$app_paths\\oddeven.exe" "")" = "REG_SZ $folder_win\\oddeven.exe" ] &&
    [ "$(value "$app_paths\\oddeven-filter.exe" Path)" = "REG_SZ $folder_win" ] ||
    fail "App Paths: $(value "$app_paths\\oddeven.exe" "")"
[ -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Нечётные и чётные.lnk" ] ||
    fail "no Start menu entry named in Russian"
# The user's own desktop menus and icons are none of Wine's business here.
desktop=$(find "$HOME/.local/share/applications" "$HOME/.local/share/icons" \
    "$HOME/.local/share/desktop-directories" "$HOME/.config/menus" \
    -newer "$work/before-install" 2>/dev/null | head -n 3)
[ -z "$desktop" ] || fail "the installer wrote into the user's desktop menus: $desktop"
echo "installed silently into \"$folder_win\": every file, a typed Russian uninstall entry, App Paths, a Russian Start menu entry"

# On the PATH: a new command prompt knows the filter by name.
case $(entries "$environment") in
*";$folder_win;"*) ;;
*) fail "the folder is not on the PATH: $(value "$environment" Path)" ;;
esac
out=$(wine cmd /c "oddeven-filter --version" </dev/null 2>&1 | tr -d '\r' | head -n 1 || true)
[ "$out" = "oddeven-filter (oddeven) ${version#REG_SZ }" ] ||
    fail "oddeven-filter --version in a new cmd: $out"
# The console's code page after the filter is the one it had. (On a console
# of its own, under script: Wine gives each program its console's code page
# afresh, so this holds there as long as the filter leaves it be.)
page=$(script -qfec "wine cmd /c 'chcp 866 >nul & oddeven-filter --version >nul & chcp'" \
    /dev/null </dev/null 2>/dev/null | tr -d '\r' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' |
    grep -o 'code page: [0-9]*' | tail -n 1 || true)
[ "$page" = "code page: 866" ] || fail "the console's code page after the filter: $page"
out=$(printf 'a\nb\nc\nd\ne\n' | wine "$folder/oddeven-filter.exe" | tr '\n' ' ' || true)
[ "$out" = "b d e c a " ] || fail "the installed filter wrote: $out"
echo "on the PATH: oddeven-filter --version from a new cmd; the console's code page kept"

wine "$folder/oddeven.exe" &
form=$(window Form1)
takes_keys
type_lines a b c d e
keys Tab Tab Return Tab Return shift+Tab shift+Tab
result=$(text_becomes $'b\nd\ne\nc\na') || fail "the installed window's result: $result"
# A newer installer while the program runs: it says so and, silent, changes
# nothing (status 2).
newer=$work/oddeven-99.0.0-win64.exe
packaging/windows/make-installer.sh build/windows/oddeven build/windows/build/org.oddeven.oddeven.ico \
    99.0.0+check 99.0.0.0 "$newer"
status=$(install "$newer" /S)
[ "$status" = 2 ] || fail "the installer, while the program runs, ended with status $status"
complete && [ "$(value "$uninstall_key" DisplayVersion)" = "$version" ] ||
    fail "the installer changed the copy installed while the program ran"
echo "a newer installer while the program runs: status 2, the copy installed as it was"
close "$form"
wait

# The newer installer, the program closed: the same folder, one copy, the
# settings kept, the entry naming the new version.
wine reg add 'HKCU\Software\oddeven\oddeven' /v folder /d 'C:\users' /f >/dev/null 2>&1
[ "$(install "$newer" /S)" = 0 ] || fail "the newer installer failed"
complete || fail "the upgrade left the folder incomplete"
[ "$(value "$uninstall_key" DisplayVersion)" = "REG_SZ 99.0.0+check" ] ||
    fail "after the upgrade the entry names $(value "$uninstall_key" DisplayVersion)"
[ ! -e "$WINEPREFIX/drive_c/Program Files/oddeven" ] || fail "the upgrade made a second copy"
[ "$(value 'HKCU\Software\oddeven\oddeven' folder)" = 'REG_SZ C:\users' ] ||
    fail "the upgrade lost the program's settings"
echo "a newer installer upgrades in place: one copy, in \"$folder_win\", settings kept, 99.0.0+check"

wine "$folder/Uninstall.exe" /S
for _ in $(seq 50); do [ ! -e "$folder" ] && break; sleep 0.2; done
[ ! -e "$folder" ] || fail "the uninstaller left: $(ls -A "$folder")"
[ -z "$(value "$uninstall_key" DisplayName)" ] || fail "the uninstall entry is left"
[ -z "$(value "$app_paths\\oddeven.exe" "")" ] || fail "App Paths are left"
[ -z "$(value 'HKCU\Software\oddeven\oddeven' folder)" ] || fail "the program's settings are left"
case $(entries "$environment") in
*";$folder_win;"*) fail "the folder is left on the PATH" ;;
esac
[ ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Нечётные и чётные.lnk" ] ||
    fail "the Start menu entry is left"
echo "uninstalled silently; nothing left: files, entry, App Paths, PATH, settings, Start menu"
rmdir "$(dirname "$folder")" # (the folder above it, which the test chose)

# For the current user only: into the user's own programs folder, entries
# and PATH of the user's own, all of it gone again after uninstall.
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\oddeven'
user_path_before=$(value 'HKCU\Environment' Path)
[ "$(install "$installer" /S /CURRENTUSER)" = 0 ] || fail "the install for the current user failed"
location=$(value "$user_key" InstallLocation)
case $location in
'REG_SZ C:\users\'*'\AppData\Local\Programs\oddeven') ;;
*) fail "the current user's copy went to: $location" ;;
esac
[ -z "$(value "$uninstall_key" DisplayName)" ] || fail "the current user's install wrote an entry for everyone"
case $(entries 'HKCU\Environment') in
*";${location#REG_SZ };"*) ;;
*) fail "the current user's PATH: $(value 'HKCU\Environment' Path)" ;;
esac
user_folder=$(winepath -u "${location#REG_SZ }")
wine "$user_folder/Uninstall.exe" /S
for _ in $(seq 50); do [ ! -e "$user_folder" ] && break; sleep 0.2; done
[ ! -e "$user_folder" ] && [ -z "$(value "$user_key" DisplayName)" ] &&
    [ "$(value 'HKCU\Environment' Path)" = "$user_path_before" ] ||
    fail "the current user's uninstall left something behind"
echo "for the current user only: its own folder, entry and PATH, gone again after uninstall"
