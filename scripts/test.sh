#!/usr/bin/env bash
# Builds everything and runs every test, in turn:
#   1. the whole suite in a Release build (warnings as errors);
#   2. the whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer
#      and LeakSanitizer, and the core's and the filter's under
#      ThreadSanitizer;
#   3. the .deb: built, checked (lintian), installed into a clean root and
#      started, and a second build after a commit installed over the first;
#   4. bounded fuzz runs (ODDEVEN_FUZZ_SECONDS each, 60 by default) of the
#      element core, the filter's line search and the window's file reading;
#   5. the Windows build and its tests under Wine (scripts/windows.sh test);
#      ODDEVEN_SKIP_WINDOWS=1 leaves it out.
# Each step prints a line of what it did; a step that fails prints its whole
# output. The last line counts the tests: passed, failed, skipped.
#
#   scripts/test.sh
set -euo pipefail
case ${1-} in
--help | -h)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
"") ;;
*)
    echo "usage: $0" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_test_packages[@]}"
jobs=$(nproc)
oddeven_own_runtime_dir
logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

passed=0
failed=0
skipped=0

# Runs a step, its output to a log: a line when it works, the log when not.
step() {
    local name=$1 log=$logs/$2.log
    shift 2
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        echo "   $name: done in $((SECONDS - start)) s"
    else
        echo "   $name: FAILED after $((SECONDS - start)) s; its output:"
        cat "$log"
        summary
        exit 1
    fi
}

# Runs ctest, counting from its JUnit report (a skipped test is no pass).
tests() {
    local name=$1 junit=$PWD/$logs/$2.xml
    shift 2
    local status=0 start=$SECONDS
    # (Each run's log named after it: dev.log, asan.log...)
    local log=$logs/$2.log
    ctest "$@" --output-junit "$junit" >"$log" 2>&1 || status=$?
    local counts total=0 bad=0 skip=0
    # (Its attributes come one a line: joined first.)
    counts=$(tr '\n\t' '  ' <"$junit" 2>/dev/null | grep -m1 -o '<testsuite [^>]*>' || true)
    [[ $counts =~ tests=\"([0-9]+)\" ]] && total=${BASH_REMATCH[1]}
    [[ $counts =~ failures=\"([0-9]+)\" ]] && bad=${BASH_REMATCH[1]}
    [[ $counts =~ skipped=\"([0-9]+)\" ]] && skip=${BASH_REMATCH[1]}
    passed=$((passed + total - bad - skip))
    failed=$((failed + bad))
    skipped=$((skipped + skip))
    if [ "$status" -eq 0 ] && [ "$total" -gt 0 ]; then
        echo "   $name: $((total - bad - skip)) passed, $skip skipped, in $((SECONDS - start)) s"
        grep -E '\(Skipped\)|\(Not Run\)' "$log" | sed 's/^/     skipped: /' || true
    else
        echo "   $name: FAILED ($bad of $total); the output:"
        cat "$log"
        [ "$bad" -gt 0 ] || failed=$((failed + 1))
        summary
        exit 1
    fi
}

summary() {
    echo "all suites: $passed passed, $failed failed, $skipped skipped"
}

echo "== Release build, all tests"
step "build" dev-build bash -c 'cmake --preset dev && cmake --build --preset dev'
tests "tests" dev --preset dev -j "$jobs"

echo "== Sanitizer build (ASan, UBSan, LeakSanitizer), all tests"
step "build" asan-build bash -c 'cmake --preset asan && cmake --build --preset asan'
tests "tests" asan --preset asan -j "$jobs"

echo "== ThreadSanitizer build of the core and the filter, their tests"
step "build" tsan-build bash -c 'cmake --preset tsan && cmake --build --preset tsan'
tests "tests" tsan --preset tsan -j "$jobs"

echo "== The .deb package"
step "checked" package bash scripts/package-check.sh
grep -E '^(package|version|lintian|second install):' "$logs/package.log" | sed 's/^/     /' || true

echo "== Fuzzing the element core, the filter's line search and the window's file reading"
seconds=${ODDEVEN_FUZZ_SECONDS:-60}
step "build" fuzz-build bash -c \
    "cmake --preset fuzz -DODDEVEN_FUZZ_SECONDS=$seconds && cmake --build --preset fuzz"
tests "fuzzers" fuzz --preset fuzz -j 3
for log in build/fuzz/fuzz/*-run/fuzz.log; do
    [ -f "$log" ] || continue
    runs=$(grep -m1 -oE '^stat::number_of_executed_units: +[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    rate=$(grep -m1 -oE '^stat::average_exec_per_sec: +[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
    echo "     $(basename "$(dirname "$log")"): ${runs:-?} runs, ${rate:-?} a second"
done

if [ "${ODDEVEN_SKIP_WINDOWS:-0}" = 1 ]; then
    echo "== The Windows build: left out (ODDEVEN_SKIP_WINDOWS=1)"
else
    echo "== The Windows build, and its tests under Wine"
    if ! bash scripts/windows.sh qt-built; then
        echo "   first Qt for Windows, built once from Debian's source and kept:" \
            "about 48 CPU-minutes, some $((48 / jobs + 1)) minutes or more on $jobs processors"
    fi
    step "built and tested" windows bash scripts/windows.sh test
    grep -E '^(ready to run|installer|portable zip):' "$logs/windows.log" | sed 's/^/     /' || true
    counts=$(grep -m1 -oE '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' \
        "$logs/windows.log" || true)
    if [[ $counts =~ failed\ out\ of\ ([0-9]+) ]]; then
        total=${BASH_REMATCH[1]}
        skip=$(grep -cE '\(Skipped\)' "$logs/windows.log" || true)
        passed=$((passed + total - skip))
        skipped=$((skipped + skip))
        echo "     under Wine: $((total - skip)) passed, $skip skipped"
    else
        # A run that printed no count ran no test, whatever its status said.
        echo "   under Wine: FAILED, no test count in the output:"
        cat "$logs/windows.log"
        failed=$((failed + 1))
        summary
        exit 1
    fi
fi

summary
