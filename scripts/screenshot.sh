#!/usr/bin/env bash
# Renders the real window on a virtual X display, framed by a window manager,
# with a, b, c, d, e loaded and the result built, into docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_packages[@]}"

cmake --preset release
cmake --build --preset release --target oddeven_screenshot
out=$(realpath -m "${1:-docs/screenshot.png}")
mkdir -p "$(dirname "$out")"
QT_QPA_PLATFORM=xcb scripts/under-window-manager.sh build/release/mainwindow/tools/oddeven_screenshot "$out"
echo "saved $out"
