#!/usr/bin/env bash
# Renders the real window on a virtual X display, framed by a window manager,
# with a, b, c, d, e loaded and the result built, into a picture:
#
#   scripts/screenshot.sh [OUTPUT.png]    (docs/screenshot.png by default)
set -euo pipefail
# A path given is taken from where the command was run.
out=$(realpath -m "${1:-$(dirname "$0")/../docs/screenshot.png}")
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}" "${oddeven_window_packages[@]}"

cmake --preset release -DODDEVEN_BUILD_TOOLS=ON
cmake --build --preset release --target oddeven_screenshot
mkdir -p "$(dirname "$out")"
# The tool says where it saved the picture.
QT_QPA_PLATFORM=xcb scripts/under-window-manager.sh build/release/mainwindow/tools/oddeven_screenshot "$out"
