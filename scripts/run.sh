#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_packages[@]}"

cmake --preset release
cmake --build --preset release
echo "The window is not built yet; the element core's tests stand in for the program:"
ctest --test-dir build/release --output-on-failure
