#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the whole
# suite in a Release build, the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the .deb built, validated, installed into a
# clean root and started, then a bounded fuzz run of the element core
# (ODDEVEN_FUZZ_SECONDS, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_packages[@]}"
jobs=$(nproc)

echo "== Release build, all tests"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev -j "$jobs"

echo "== Sanitizer build (ASan, UBSan, LeakSanitizer), all tests"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$jobs"

echo "== The .deb package"
bash scripts/package-check.sh

echo "== Fuzzing the element core for ${ODDEVEN_FUZZ_SECONDS:-60} s"
cmake --preset fuzz -DODDEVEN_FUZZ_SECONDS="${ODDEVEN_FUZZ_SECONDS:-60}"
cmake --build --preset fuzz
ctest --preset fuzz
