#!/usr/bin/env bash
# Runs the window tests under valgrind's memcheck, one program at a time, and
# fails on any memory error or definite leak. Too slow for every CI run (the
# hostile-input test alone takes minutes); run it by hand after changes to the
# window code.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_test_packages[@]}" valgrind

cmake --preset dev
cmake --build --preset dev
status=0
for test in build/dev/mainwindow/tests/tst_*; do
    [ -x "$test" ] || continue
    echo "== $test"
    # nouserintercepts: the fault tests bring their own operator new, which
    # must stay theirs.
    QT_QPA_PLATFORM=offscreen valgrind --tool=memcheck --error-exitcode=99 \
        --leak-check=full --errors-for-leak-kinds=definite \
        --soname-synonyms=somalloc=nouserintercepts "$test" -silent || status=1
done
exit "$status"
