#!/usr/bin/env bash
# Times the program's start: from the command to its window on screen, beside
# the smallest Qt window built the same way with the same Qt
# (oddeven_startup_baseline), each started ROUNDS times in turn after one
# start not counted; prints the medians and their ratio. Needs an X display
# with a window manager (run it through scripts/under-window-manager.sh).
#
#   bench/startup.sh linux BUILD [ROUNDS]   a Linux build folder with the tools
#                                           (build/bench, build/dev)
#   bench/startup.sh windows [ROUNDS]       the Windows build, under Wine:
#                                           build/windows/oddeven/ with the
#                                           baseline put beside the program
#
# ROUNDS is 10 by default.
set -euo pipefail
usage() {
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
}
case ${1-} in
--help | -h)
    usage
    exit 0
    ;;
linux)
    [ $# -ge 2 ] || { usage >&2; exit 2; }
    build=$(realpath "$2")
    rounds=${3:-10}
    program=("$build/mainwindow/oddeven")
    baseline=("$build/mainwindow/tools/oddeven_startup_baseline")
    ;;
windows)
    rounds=${2:-10}
    cd "$(dirname "$0")/.."
    [ -f build/windows/oddeven/oddeven.exe ] || { echo "$0: no Windows build (scripts/windows.sh)" >&2; exit 1; }
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # The same folder for both, so that both load the same DLLs the same way.
    cp -r build/windows/oddeven "$work/app"
    small=$(find build/windows/build -name oddeven_startup_baseline.exe -print -quit)
    [ -n "$small" ] || { echo "$0: no oddeven_startup_baseline.exe in build/windows/build" >&2; exit 1; }
    cp "$small" "$work/app/"
    source scripts/wine-env.sh
    # One Wine server for every start, as a Windows session has (one that
    # is running already serves as well: then -p fails, and that is fine).
    wineserver -p || true
    program=(wine "$work/app/oddeven.exe")
    baseline=(wine "$work/app/oddeven_startup_baseline.exe")
    ;;
*)
    usage >&2
    exit 2
    ;;
esac
[ -n "${DISPLAY-}" ] || { echo "$0: no X display" >&2; exit 1; }

# Milliseconds from starting "$@" to a visible window titled $title, which is
# then closed as a user closes it; the program must end.
start_once() {
    local title=$1 id= begin end
    shift
    begin=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    local pid=$!
    for _ in $(seq 3000); do
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.005
    done
    end=$(date +%s%N)
    [ -n "$id" ] || { echo "$0: no window \"$title\" from $*" >&2; kill "$pid"; exit 1; }
    wmctrl -ic "$(printf '0x%x' "$id")"
    wait "$pid" || true
    echo $(((end - begin) / 1000000))
}

median() {
    sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

start_once Form1 "${program[@]}" >/dev/null
start_once baseline "${baseline[@]}" >/dev/null
ours=()
theirs=()
for _ in $(seq "$rounds"); do
    ours+=("$(start_once Form1 "${program[@]}")")
    theirs+=("$(start_once baseline "${baseline[@]}")")
done
a=$(printf '%s\n' "${ours[@]}" | median)
b=$(printf '%s\n' "${theirs[@]}" | median)
echo "start to window on screen, medians of $rounds (${1}):"
echo "  oddeven:            $a ms  (${ours[*]})"
echo "  the smallest window: $b ms  (${theirs[*]})"
awk -v a="$a" -v b="$b" 'BEGIN { printf "  ratio:              %.2f\n", a / b }'
[ "$1" != windows ] || wineserver -k
