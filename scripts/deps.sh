#!/usr/bin/env bash
# Installs the Debian packages a task needs that are not installed yet,
# saying which ones first (through sudo when not run as root). Sourced by the
# other scripts; on its own:
#
#   scripts/deps.sh [SET]...   (build by default)
#
# The sets: filter (the core and oddeven-filter alone: a compiler), build
# (the window too), window (a virtual display and a window manager), package
# (the .deb), bench, windows (the Windows build and Wine), dev (formatting
# and checking the code), test (all of these that the tests use).
set -euo pipefail

# The core and the filter alone: no Qt (the filter preset).
oddeven_filter_packages=(
    g++ cmake ninja-build               # compiler and build
    git                                 # the version from the clone
)
# Building and running the program (the release preset, what run.sh builds).
oddeven_build_packages=(
    "${oddeven_filter_packages[@]}"
    pkg-config
    qt6-base-dev libxkbcommon-dev       # the window toolkit (and its keyboard library)
    libqt6svg6 qt6-translations-l10n    # the window's icon, Qt's own texts in Russian
    fonts-dejavu-core                   # a font for the window
)
# A virtual display under a window manager (scripts/under-window-manager.sh).
oddeven_window_packages=(
    xvfb xauth openbox                  # the display and the window manager
    x11-utils wmctrl xdotool            # finding, driving and closing the window
)
# Building and checking the .deb (scripts/package-check.sh).
oddeven_package_packages=(
    dpkg-dev file                       # the package and its dependencies
    desktop-file-utils appstream        # validating its desktop entry and metadata
    man-db groff-base                   # rendering its man pages
    lintian                             # Debian's own check of the package
)
# The benchmarks (scripts/bench.sh).
oddeven_bench_packages=(
    libbenchmark-dev                    # Google Benchmark
    hyperfine time mawk                 # timing the filter beside other tools
    xclip                               # another program on the clipboard (window-desktop.sh)
)
# The Windows build and its tests under Wine (scripts/windows.sh).
oddeven_windows_packages=(
    "${oddeven_build_packages[@]}"      # Qt's code generators come from the host's Qt
    g++-mingw-w64-x86-64-posix          # the compilers for Windows
    dpkg-dev xz-utils ca-certificates   # Qt's source from Debian
    googletest                          # GoogleTest's source, built for Windows
    librsvg2-bin icoutils               # the program's .ico from its SVG
    nsis                                # the installer
    wine wine64 fonts-wine              # running it all
    "${oddeven_window_packages[@]}"
)
# Working on the code: its format, and the checkers.
oddeven_dev_packages=(
    clang-format clang-tidy cppcheck valgrind
)
# Every test (scripts/test.sh): all of the above, and the test frameworks.
oddeven_test_packages=(
    "${oddeven_build_packages[@]}" "${oddeven_window_packages[@]}"
    "${oddeven_package_packages[@]}" "${oddeven_bench_packages[@]}"
    libgtest-dev                        # GoogleTest
    qt6-gtk-platformtheme               # GTK's file dialogs, as GNOME users get them
    clang libclang-rt-14-dev            # the fuzzer (libFuzzer) and sanitizers
)

# Folders a script made, removed when it exits (one EXIT trap for them all).
oddeven_leftovers=()
oddeven_remove_on_exit() {
    oddeven_leftovers+=("$@")
    trap 'rm -rf "${oddeven_leftovers[@]}"' EXIT
}

# Qt makes /tmp/runtime-$USER for a session without XDG_RUNTIME_DIR (a bare
# machine, CI): a script that runs Qt programs gives them a folder of its own
# instead, removed after.
oddeven_own_runtime_dir() {
    if [ -z "${XDG_RUNTIME_DIR-}" ]; then
        XDG_RUNTIME_DIR=$(mktemp -d)
        export XDG_RUNTIME_DIR
        oddeven_remove_on_exit "$XDG_RUNTIME_DIR"
    fi
}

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
    # The variable after sudo, which would drop it before.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # (debconf's word that it waits for apt-utils to configure, which
    # nothing here needs, left out.)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" 2>&1 >/dev/null |
        { grep -v '^debconf: delaying package configuration' || true; } >&2
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    sets=("$@")
    ((${#sets[@]} != 0)) || sets=(build)
    wanted=()
    for set in "${sets[@]}"; do
        case $set in
        filter | build | window | test | package | bench | windows | dev)
            declare -n list="oddeven_${set}_packages"
            wanted+=("${list[@]}")
            unset -n list
            ;;
        -h | --help)
            sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
            exit 0
            ;;
        *)
            echo "usage: $0 [filter|build|window|test|package|bench|windows|dev]..." >&2
            exit 2
            ;;
        esac
    done
    oddeven_install_missing "${wanted[@]}"
fi
