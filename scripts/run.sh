#!/usr/bin/env bash
# Builds the program and starts its window, with the files given open in its
# left box (`oddeven --help` says more once it is built or installed):
#
#   scripts/run.sh [FILE]...
set -euo pipefail
if [ "${1-}" = "-h" ] || [ "${1-}" = "--help" ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
cd "$(dirname "$0")/.."
# Said first: without a display there is no point in installing or building.
if [ -z "${DISPLAY-}" ] && [ -z "${WAYLAND_DISPLAY-}" ] && [ -z "${QT_QPA_PLATFORM-}" ]; then
    cat >&2 <<'TEXT'
No display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Start this from a desktop session. On a headless machine:
  scripts/screenshot.sh /tmp/oddeven.png        # the window, as a picture
  scripts/under-window-manager.sh scripts/run.sh  # the window on a virtual display
TEXT
    exit 1
fi
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}"

cmake --preset release
cmake --build --preset release --target oddeven
exec build/release/mainwindow/oddeven "$@"
