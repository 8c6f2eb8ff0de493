#!/usr/bin/env bash
# Builds the program and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}"

cmake --preset release
cmake --build --preset release --target oddeven
if [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ] && [ -z "${QT_QPA_PLATFORM-}" ]; then
    echo "No display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Start this from a desktop session, or on a headless machine run it on a" >&2
    echo "virtual one: scripts/under-window-manager.sh build/release/mainwindow/oddeven" >&2
    exit 1
fi
exec build/release/mainwindow/oddeven
