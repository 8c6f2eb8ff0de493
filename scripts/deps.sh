#!/usr/bin/env bash
# Installs the Debian packages this project needs that are not installed yet,
# saying which ones first. Sourced by the other scripts; runs on its own too.
set -euo pipefail

# What building the program needs (the release preset builds its tests and
# benchmarks too).
oddeven_build_packages=(
    g++ cmake ninja-build pkg-config    # compiler and build
    qt6-base-dev libxkbcommon-dev       # the window toolkit (and its keyboard library)
    libqt6svg6 qt6-translations-l10n    # the window's icon, Qt's own texts in Russian
    fonts-dejavu-core                   # a font for the window
    libgtest-dev libbenchmark-dev       # tests and benchmarks
)
# And what running every test needs besides.
oddeven_test_packages=(
    clang libclang-rt-14-dev            # the fuzzer (libFuzzer) and sanitizers
    xvfb xauth openbox                  # a virtual display and a window manager
    x11-utils wmctrl                    # finding and closing the window
    dpkg-dev file desktop-file-utils appstream  # the package and its checks
)
oddeven_packages=("${oddeven_build_packages[@]}" "${oddeven_test_packages[@]}")

oddeven_install_missing() {
    local missing=() p status
    for p in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
        if [ "$status" != "install ok installed" ]; then
            missing+=("$p")
        fi
    done
    ((${#missing[@]} == 0)) && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    oddeven_install_missing "${oddeven_packages[@]}"
fi
