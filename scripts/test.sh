#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the whole
# suite in a Release build, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the .deb built, validated, installed into a
# clean root and started, then bounded fuzz runs of the element core and of
# the filter's input handling (ODDEVEN_FUZZ_SECONDS each, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_test_packages[@]}"
jobs=$(nproc)

# Runs ctest and keeps count of the tests it ran, for the closing line.
passed=0
run_ctest() {
    local log
    log=$(mktemp)
    ctest "$@" | tee "$log"
    passed=$((passed + $(sed -n 's/.* 0 tests failed out of \([0-9]*\)$/\1/p' "$log")))
    rm -f "$log"
}

echo "== Release build, all tests"
cmake --preset dev
cmake --build --preset dev
run_ctest --preset dev -j "$jobs"

echo "== Sanitizer build (ASan, UBSan, LeakSanitizer), all tests"
cmake --preset asan
cmake --build --preset asan
run_ctest --preset asan -j "$jobs"

echo "== The .deb package"
bash scripts/package-check.sh

echo "== Fuzzing the element core and the filter's input for ${ODDEVEN_FUZZ_SECONDS:-60} s each"
cmake --preset fuzz -DODDEVEN_FUZZ_SECONDS="${ODDEVEN_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz
run_ctest --preset fuzz -j 2
for log in build/fuzz/fuzz/run/fuzz.log build/fuzz/fuzz/filter-run/fuzz.log; do
    echo "$log:"
    grep -E '^(Done [0-9]+ runs|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb))' "$log"
done

echo "all suites: $passed passed, 0 failed"
