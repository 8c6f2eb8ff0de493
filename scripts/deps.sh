#!/usr/bin/env bash
# Installs the Debian packages a task needs that are not installed yet,
# saying which ones first (through sudo when not run as root). Sourced by the
# other scripts; on its own:
#
#   scripts/deps.sh [build|window|test|package|bench]...   (build by default)
set -euo pipefail

# Building and running the program (the release preset, what run.sh builds).
oddeven_build_packages=(
    g++ cmake ninja-build pkg-config    # compiler and build
    qt6-base-dev libxkbcommon-dev       # the window toolkit (and its keyboard library)
    libqt6svg6 qt6-translations-l10n    # the window's icon, Qt's own texts in Russian
    fonts-dejavu-core                   # a font for the window
)
# A virtual display under a window manager (scripts/under-window-manager.sh).
oddeven_window_packages=(
    xvfb xauth openbox                  # the display and the window manager
    x11-utils wmctrl                    # finding and closing the window
)
# Building and checking the .deb (scripts/package-check.sh).
oddeven_package_packages=(
    dpkg-dev file                       # the package and its dependencies
    desktop-file-utils appstream        # validating its desktop entry and metadata
    man-db groff-base                   # rendering its man pages
)
# The benchmarks (scripts/bench.sh).
oddeven_bench_packages=(
    libbenchmark-dev                    # Google Benchmark
    hyperfine time                      # timing the filter beside other tools
)
# Every test (scripts/test.sh): all of the above, and the test frameworks.
oddeven_test_packages=(
    "${oddeven_build_packages[@]}" "${oddeven_window_packages[@]}"
    "${oddeven_package_packages[@]}" "${oddeven_bench_packages[@]}"
    libgtest-dev                        # GoogleTest
    clang libclang-rt-14-dev            # the fuzzer (libFuzzer) and sanitizers
)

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
    sets=("$@")
    ((${#sets[@]} != 0)) || sets=(build)
    wanted=()
    for set in "${sets[@]}"; do
        case $set in
        build | window | test | package | bench)
            declare -n list="oddeven_${set}_packages"
            wanted+=("${list[@]}")
            unset -n list
            ;;
        *)
            echo "usage: $0 [build|window|test|package|bench]..." >&2
            exit 2
            ;;
        esac
    done
    oddeven_install_missing "${wanted[@]}"
fi
