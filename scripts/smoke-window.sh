#!/usr/bin/env bash
# Starts PROGRAM on the current X display, waits for its window titled "Form1",
# checks that the window carries the program's icon and, given the desktop
# entry, that its WM_CLASS is the entry's StartupWMClass (so a desktop finds the
# launcher for it); then closes it the way a user would (through the window
# manager) and checks that the program then ends by itself, successfully.
#
#   scripts/smoke-window.sh PROGRAM [DESKTOP_FILE]
set -euo pipefail
if [ "${1-}" = "--help" ] || [ $# -eq 0 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ "${1-}" = "--help" ] && exit 0 || exit 2
fi
program=$1
desktop_file=${2-}

window_up() {
    local tree
    tree=$(xwininfo -root -tree)
    [[ $tree == *'"Form1"'* ]]
}

"$program" &
pid=$!
for _ in $(seq 100); do
    window_up && break
    sleep 0.1
done
if ! window_up; then
    echo "no window titled Form1 appeared" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
fi
echo "window \"Form1\" is up"

fail() {
    echo "$1" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
}
window=$(xwininfo -name Form1 | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
# Read whole, then cut: `| head -c` would end xprop with SIGPIPE now and then,
# which pipefail counts as a failure.
icon=$(xprop -id "$window" -notype _NET_WM_ICON)
icon=${icon:0:200}
[[ $icon == *"_NET_WM_ICON"*"Icon ("* ]] || fail "the window has no icon: $icon"
echo "the window has the program's icon"
if [ -n "$desktop_file" ]; then
    wm_class=$(xprop -id "$window" -notype WM_CLASS)
    startup=$(sed -n 's/^StartupWMClass=//p' "$desktop_file")
    [[ -n $startup && $wm_class == *", \"$startup\"" ]] ||
        fail "WM_CLASS ($wm_class) does not match StartupWMClass=$startup"
    echo "$wm_class matches StartupWMClass=$startup"
fi

wmctrl -c Form1
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end when its window was closed" >&2
    kill "$pid"
    exit 1
fi
wait "$pid"
echo "closed; the program ended"
