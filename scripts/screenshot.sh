#!/usr/bin/env bash
# Renders the real window on a virtual X display, framed by a window manager,
# with a, b, c, d, e loaded and the result built, into a picture:
#
#   scripts/screenshot.sh OUTPUT.png     the picture, where you say
#   scripts/screenshot.sh --docs         the README's docs/screenshot.png
set -euo pipefail
case ${1-} in
--help | -h | "")
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ -n "${1-}" ] && exit 0 || exit 2
    ;;
--docs)
    out=$(realpath -m "$(dirname "$0")/../docs/screenshot.png")
    ;;
*)
    # A path given is taken from where the command was run.
    out=$(realpath -m "$1")
    ;;
esac
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}" "${oddeven_window_packages[@]}"

cmake --preset release -DODDEVEN_BUILD_TOOLS=ON >/dev/null
cmake --build --preset release --target oddeven_screenshot >/dev/null
mkdir -p "$(dirname "$out")"
# The tool says where it saved the picture.
QT_QPA_PLATFORM=xcb scripts/under-window-manager.sh build/release/mainwindow/tools/oddeven_screenshot "$out"
