#!/usr/bin/env bash
# Runs the window tests under valgrind's memcheck, one program at a time, and
# fails on any memory error or definite leak. Too slow for every CI run (the
# hostile-input test alone takes minutes); run it by hand after changes to the
# window code:
#
#   scripts/valgrind.sh
set -euo pipefail
if [ "${1-}" = "--help" ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_test_packages[@]}" valgrind

cmake --preset dev >/dev/null
cmake --build --preset dev >/dev/null
status=0
oddeven_own_runtime_dir
# The test programs themselves: executable files, not the *_autogen folders.
while IFS= read -r test; do
    echo "== $test"
    # nouserintercepts: the fault tests bring their own operator new, which
    # must stay theirs. The suppressions: reports about the system's code
    # that are known to be false (see the file).
    # Qt's regular expressions without their JIT: the code it makes at run
    # time is no library's, and memcheck now and then takes its reads for
    # reads of uninitialised memory. A settings folder of its own, removed
    # after.
    config=$(mktemp -d)
    oddeven_remove_on_exit "$config"
    QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$config QT_ENABLE_REGEXP_JIT=0 \
        valgrind --tool=memcheck --error-exitcode=99 \
        --leak-check=full --errors-for-leak-kinds=definite \
        --suppressions=sanitizers/valgrind.supp \
        --soname-synonyms=somalloc=nouserintercepts "$test" -silent || status=1
    rm -rf "$config"
done < <(find build/dev/mainwindow -maxdepth 2 -type f -name 'tst_*' -executable | sort)
exit "$status"
