#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_packages[@]}"

cmake --preset dev
cmake --build --preset dev
ctest --preset dev
