#!/usr/bin/env bash
# Starts PROGRAM on the current X display, waits for its window titled "Form1",
# closes it the way a user would (through the window manager) and checks that
# the program then ends by itself, successfully.
set -euo pipefail
program=$1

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
