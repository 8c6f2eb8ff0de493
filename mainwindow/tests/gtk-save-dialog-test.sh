#!/usr/bin/env bash
# The Save dialog as GNOME, XFCE, MATE and Cinnamon users get it (GTK's,
# through Qt's GTK platform theme), driven by keys on the current X display
# (run it through scripts/under-window-manager.sh): a name typed without an
# extension is saved with .txt, and where a file of that name is there, the
# window asks first and Enter (No, its default) leaves that file as it was.
# Skipped (77) where Qt's GTK platform theme is not installed.
#
#   mainwindow/tests/gtk-save-dialog-test.sh PROGRAM
set -uo pipefail
if [ "${1-}" = "--help" ] || [ $# -ne 1 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ "${1-}" = "--help" ] && exit 0 || exit 2
fi
program=$1
if ! ls /usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so >/dev/null 2>&1; then
    echo "skipped: no Qt GTK platform theme here (qt6-gtk-platformtheme)"
    exit 77
fi
work=$(mktemp -d)
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    exit 1
}
# The window titled $1, once it is up.
window() {
    local id=
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && break
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window \"$1\" appeared"
    echo "$id"
}
# Waits until the file $1 is there.
appears() {
    for _ in $(seq 100); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

printf 'один\nдва\nтри\n' >"$work/list.txt"
printf 'old\n' >"$work/kept.txt"
QT_QPA_PLATFORMTHEME=gtk3 XDG_CONFIG_HOME=$work/config \
    "$program" "$work/list.txt" 2>/dev/null &
pid=$!
form=$(window Form1)
# The two buttons (their places in the form's client area), then the result
# box, where Ctrl+S saves its lines.
click "$form" 116 156
click "$form" 332 156
click "$form" 332 84
save_as() { # types $1 into the Save dialog's name and presses Enter
    xdotool key --window "$form" ctrl+s
    local dialog
    dialog=$(window "Сохранить результат")
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    xdotool key --delay 50 ctrl+a
    xdotool type --delay 50 "$1"
    xdotool key Return
}
save_as out
appears "$work/out.txt" || fail "no out.txt; the folder holds: $(ls "$work")"
[ ! -e "$work/out" ] || fail "saved as out, without .txt"
[ "$(head -n 1 "$work/out.txt")" = "два" ] || fail "out.txt holds: $(cat "$work/out.txt")"
echo "a name typed without an extension is saved with .txt"

save_as kept
question=$(window "Заменить файл?")
xdotool key --window "$question" Return
# Once the question is gone, the answer is given: nothing is to be saved.
for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^Заменить файл\?\$" >/dev/null 2>&1 || break
    sleep 0.1
done
[ "$(cat "$work/kept.txt")" = old ] || fail "kept.txt was replaced: $(cat "$work/kept.txt")"
echo "a file of that name is not replaced without a yes"
