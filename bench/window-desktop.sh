#!/usr/bin/env bash
# Measures the real window on the current X display (under a window manager:
# run it through scripts/under-window-manager.sh), driven by xdotool as a user
# drives it, with LINES lines of about 20 characters (1,000,000 by default):
#   - the memory the window holds after 1, 2 and 8 clicks of the result
#     button, with the same result each time, and with a different one (the
#     first entry edited and loaded again before each click);
#   - Ctrl+A, Ctrl+C in the result box until another program (xclip) has the
#     whole text, beside the same text passed from one xclip to another, and
#     the memory the copy keeps after it;
#   - Ctrl+V of that text from another program into the left box, until the
#     window is idle again.
# A step's time runs until the window's process stops using the processor
# (its CPU time unchanged for 0.3 s), as seen from /proc.
#
#   bench/window-desktop.sh PROGRAM [LINES]
set -euo pipefail
if [ "${1-}" = "--help" ] || [ $# -eq 0 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ "${1-}" = "--help" ] && exit 0 || exit 2
fi
program=$(realpath "$1")
lines=${2:-1000000}
work=$(mktemp -d)
pid=
clips=() # the xclip owners started here, stopped by their ids
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    for clip in "${clips[@]}"; do
        kill "$clip" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

seq -f 'entry number %.0f' 0 $((lines - 1)) >"$work/input.txt"
# The result, as the program writes it (no empty entries here).
{
    sed -n '2~2p' "$work/input.txt"
    sed -n '1~2p' "$work/input.txt" | tac
} >"$work/result.txt"
result_bytes=$(($(stat -c %s "$work/result.txt") - 1)) # a copy has no final LF

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
rss_mib() { awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status"; }

# Waits until the window has not used the processor for 0.3 s; prints when
# it last did.
idle_since() {
    local last ticks quiet=0 changed
    last=$(cpu_ticks)
    changed=$(now)
    while [ "$quiet" -lt 6 ]; do
        sleep 0.05
        ticks=$(cpu_ticks)
        if [ "$ticks" != "$last" ]; then
            last=$ticks
            changed=$(now)
            quiet=0
        else
            quiet=$((quiet + 1))
        fi
    done
    echo "$changed"
}

"$program" "$work/input.txt" &
pid=$!
for _ in $(seq 600); do
    xwininfo -root -tree | grep -q '"Form1"' && break
    sleep 0.1
done
window=$(xdotool search --sync --name '^Form1$' | head -n 1)
idle_since >/dev/null
# The form's client area: the designed places of the boxes and buttons in it.
eval "$(xdotool getwindowgeometry --shell "$window")"
at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
button1() { at 116 156; }
button2() { at 332 156; }
memo1() { at 116 84; }
memo2() { at 332 84; }
echo "window up, $lines lines in the left box: $(rss_mib) MiB"

button1
idle_since >/dev/null
echo "loaded: $(rss_mib) MiB"
for click in 1 2 3 4 5 6 7 8; do
    button2
    idle_since >/dev/null
    case $click in 1 | 2 | 8) echo "after $click click(s) of the same result: $(rss_mib) MiB" ;; esac
done
for click in 1 2 3 4 5 6 7 8; do
    memo1
    xdotool key --window "$window" ctrl+Home
    xdotool type --window "$window" x
    button1
    idle_since >/dev/null
    button2
    idle_since >/dev/null
    case $click in 1 | 2 | 8) echo "after $click click(s), each a different result: $(rss_mib) MiB" ;; esac
done

# The left box emptied, then the input pasted into it from another program.
memo1
start=$(now)
xdotool key --window "$window" ctrl+a BackSpace
end=$(idle_since)
echo "deleting $lines lines (Ctrl+A, Backspace): $(elapsed "$start" "$end") s"
# (-quiet keeps xclip in the foreground: its id is then the owner's.)
xclip -quiet -i -selection clipboard "$work/input.txt" >/dev/null 2>&1 &
clips+=($!)
sleep 0.2
memo1
start=$(now)
xdotool key --window "$window" ctrl+v
end=$(idle_since)
echo "paste of $lines lines from another program: $(elapsed "$start" "$end") s"
button1
idle_since >/dev/null
button2
idle_since >/dev/null
before=$(rss_mib)
memo2
start=$(now)
xdotool key --window "$window" ctrl+a ctrl+c
while [ "$(xclip -o -selection clipboard 2>/dev/null | wc -c)" != "$result_bytes" ]; do
    sleep 0.05
done
end=$(now)
idle_since >/dev/null
echo "copy of the result until xclip has it whole: $(elapsed "$start" "$end") s;" \
    "memory kept: $(($(rss_mib) - before)) MiB (the text: $((result_bytes / 1024 / 1024)) MiB as UTF-8)"

# The floor, once the window has closed: while it runs it still owns the
# clipboard with the same text, and would answer in the other xclip's place.
wmctrl -c Form1
while kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
done
wait "$pid" || true
pid=
head -c "$result_bytes" "$work/result.txt" >"$work/floor.txt"
start=$(now)
xclip -quiet -i -selection clipboard "$work/floor.txt" >/dev/null 2>&1 &
clips+=($!)
while [ "$(xclip -o -selection clipboard 2>/dev/null | wc -c)" != "$result_bytes" ]; do
    sleep 0.05
done
end=$(now)
echo "the same text from one xclip to another: $(elapsed "$start" "$end") s"
