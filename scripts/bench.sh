#!/usr/bin/env bash
# Builds the benchmarks and runs them all, each printing its ratios to a
# baseline measured in the same run: the element core (elements_bench), the
# window's clicks, file opening, copy and paste (window_bench), the real
# window driven on a virtual display (bench/window-desktop.sh: memory after
# clicks, copy and paste times), the start-up beside the smallest Qt window
# (bench/startup.sh; under Wine too when the Windows build is there), and
# oddeven-filter beside wc -l, cat, mawk and a sed/tac pipeline
# (bench/filter-bench.sh).
#
#   scripts/bench.sh [LINES]   (the filter's input size, 1,000,000 by default)
set -euo pipefail
if [ "${1-}" = "--help" ] || [ "${1-}" = "-h" ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}" "${oddeven_bench_packages[@]}" \
    "${oddeven_window_packages[@]}"
oddeven_own_runtime_dir

cmake --preset bench
cmake --build --preset bench --target elements_bench window_bench oddeven-filter
color=()
[ -t 1 ] || color=(--benchmark_color=false)
# Runs a Google Benchmark program. Debian's build of the library says on
# every run that it was built as DEBUG (the library, not our code, which is
# Release): that line is left out of its error stream.
benchmark() {
    { "$@" 2>&1 1>&3 | { grep -v 'Library was built as DEBUG' || true; } >&2; } 3>&1
}

echo "== The element core"
benchmark build/bench/bench/elements_bench "${color[@]}"
echo "== The window"
benchmark build/bench/bench/window_bench "${color[@]}"
# Peak memory, each in a process of its own: 1,000,000 lines written into the
# result box as one undo step, against one setPlainText of the same text.
build/bench/bench/window_bench --peak=floor
build/bench/bench/window_bench --peak=button2
# The memory held after 1, 2 and 8 clicks of the result button.
build/bench/bench/window_bench --clicks
echo "== The real window on a virtual display, driven as a user does"
cmake --build --preset bench --target oddeven
ODDEVEN_SCREEN=1280x1024x24 scripts/under-window-manager.sh \
    bench/window-desktop.sh build/bench/mainwindow/oddeven
echo "== Start-up, beside the smallest Qt window"
cmake --build --preset bench --target oddeven_startup_baseline
scripts/under-window-manager.sh bench/startup.sh linux build/bench
if [ -f build/windows/oddeven/oddeven.exe ]; then
    scripts/under-window-manager.sh bench/startup.sh windows
fi
echo "== The filter"
bench/filter-bench.sh build/bench/filter/oddeven-filter "${1:-1000000}"
