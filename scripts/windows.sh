#!/usr/bin/env bash
# Builds the program for 64-bit Windows on this Debian machine, and tests it
# under Wine:
#
#   scripts/windows.sh          the Windows build: build/windows/oddeven/ (the
#                               programs with every DLL they need, ready to
#                               run), build/windows/oddeven-VERSION-win64.exe
#                               (the installer) and .zip (the folder)
#   scripts/windows.sh test     the same, then every test under Wine: the test
#                               programs, the real window on a virtual display,
#                               and the installer installed and removed again
#   scripts/windows.sh qt-built exits 0 if Qt for Windows is built and kept
#                               already (below), 1 if a run would build it
#
# It installs what it needs (the MinGW-w64 compilers, Wine, NSIS...), through
# sudo when not root. Qt for Windows is built from Debian's own source of Qt
# (the same version as the host's Qt, whose code generators the build uses)
# the first time, about 48 CPU-minutes, and kept in
# ${XDG_CACHE_HOME:-~/.cache}/oddeven/ under its version and options: later
# runs only build the program.
set -euo pipefail
case ${1-} in
--help | -h)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
"" | test | qt-built) ;;
*)
    echo "usage: $0 [test|qt-built]" >&2
    exit 2
    ;;
esac
cd "$(dirname "$0")/.."
source scripts/deps.sh
if [ "${1-}" = qt-built ]; then
    # (Nothing installed for the question: without the host's Qt, it isn't.)
    dpkg-query -W qt6-base-dev >/dev/null 2>&1 || exit 1
else
    oddeven_install_missing "${oddeven_windows_packages[@]}"
fi
jobs=$(nproc)

# --- Qt for Windows -------------------------------------------------------
qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
# What Qt is built with: only what the window needs. (With OpenGL off,
# -DINPUT_opengl=no is still needed to turn off Qt's dynamic OpenGL; with
# Direct2D off, DirectWrite 3 too, or qwindows.dll fails to link; Debian's
# source has no wintab, so no tablet events.)
qt_options=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_zstd=OFF -DFEATURE_system_zlib=OFF
    -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
    -DFEATURE_testlib=ON -DFEATURE_widgets=ON
)
key=$( (echo "$qt_version"; printf '%s\n' "${qt_options[@]}"; cat cmake/mingw-w64-x86_64.cmake) |
    sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/oddeven
qt=$cache/qt-${qt_version%%+*}-mingw-$key
if [ "${1-}" = qt-built ]; then
    [ -f "$qt/.complete" ]
    exit
fi
if [ ! -f "$qt/.complete" ]; then
    echo "== Building Qt $qt_version for Windows into $qt (once; about 48 CPU-minutes)"
    work=$cache/qt-build-$key
    rm -rf "$work" "$qt"
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    # Debian's source of the host's Qt, through a source list of our own: the
    # system's apt configuration is left as it is. (apt checks what it fetches
    # against the archive's signed index.)
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    cat >"$work/apt/sources.list" <<LIST
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
LIST
    apt_own=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache"
        -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")
    apt-get "${apt_own[@]}" update -qq
    (cd "$work" && apt-get "${apt_own[@]}" source -qq --download-only "qt6-base=$qt_version")
    (cd "$work" && dpkg-source -x --no-check qt6-base_*.dsc source >/dev/null)
    cmake -S "$work/source" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$qt" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qt_options[@]}" >"$work/configure.log"
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" ||
        { tail -n 50 "$work/build.log" >&2; exit 1; }
    cmake --install "$work/build" >/dev/null
    # The LGPL's text, and where this Qt's source comes from and how it was
    # built, for those who pass its libraries on.
    notes=$qt/share/oddeven-qt
    mkdir -p "$notes"
    cp "$work/source/LICENSES/LGPL-3.0-only.txt" "$work/source/LICENSES/GPL-3.0-only.txt" \
        "$work/source/LICENSES/GPL-2.0-only.txt" "$notes/"
    {
        echo "The Qt libraries here (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the"
        echo "plugins) are Qt $qt_version, free software under the GNU Lesser General Public"
        echo "License version 3 (LGPL-3.0-only.txt; it refers to GPL-3.0-only.txt)."
        echo "You may replace them with your own build of Qt."
        echo
        echo "Their source is Debian's source package qt6-base, version $qt_version:"
        echo "  https://deb.debian.org/debian/pool/main/q/qt6-base/ (or apt-get source qt6-base)"
        echo "built with MinGW-w64 (GCC $(x86_64-w64-mingw32-g++-posix -dumpversion), posix threads) and these options:"
        printf '  %s\n' "${qt_options[@]}"
    } >"$notes/README.txt"
    touch "$qt/.complete"
    rm -rf "$work"
fi

# --- The program ----------------------------------------------------------
export ODDEVEN_WINDOWS_QT=$qt
cmake --preset windows ${ODDEVEN_WINDOWS_CONFIGURE-} >/dev/null
cmake --build --preset windows
rm -rf build/windows/oddeven
cmake --install build/windows/build >/dev/null
rm -f build/windows/oddeven-*-win64.*
cpack --preset windows >/dev/null
# The installer, of the version built.
header=build/windows/build/generated/oddeven_version.h
version=$(sed -n 's/^#define ODDEVEN_VERSION "\(.*\)"$/\1/p' "$header")
numbers=$(sed -n 's/^#define ODDEVEN_VERSION_NUMBERS \(.*\)$/\1/p' "$header" | tr , .)
installer=build/windows/oddeven-$version-win64.exe
packaging/windows/make-installer.sh build/windows/oddeven build/windows/build/org.oddeven.oddeven.ico \
    "$version" "$numbers" "$installer"
echo "ready to run: build/windows/oddeven/ ($(du -sh build/windows/oddeven | cut -f1))"
echo "installer:    $installer ($(du -h "$installer" | cut -f1))"
echo "portable zip: ${installer%.exe}.zip ($(du -h "${installer%.exe}.zip" | cut -f1))"

[ "${1-}" = test ] || exit 0

# --- Under Wine -----------------------------------------------------------
echo "== The Windows build's tests, under Wine on a virtual display"
export ODDEVEN_WINEPREFIX=${ODDEVEN_WINEPREFIX:-$cache/wine}
# A full disk to save to: a tiny file system, where root can make one.
small=
if [ "$(id -u)" -eq 0 ]; then
    small=$(mktemp -d)
    if mount -t tmpfs -o size=16k tmpfs "$small" 2>/dev/null; then
        export ODDEVEN_SMALL_DISK="Z:${small//\//\\}"
    else
        rmdir "$small"
        small=
    fi
fi
cleanup() {
    if [ -n "$small" ]; then
        umount "$small" && rmdir "$small"
    fi
}
trap cleanup EXIT
# The window tests need a display (Qt's offscreen platform doesn't run under
# Wine); all of it under one Wine server, not one per program.
scripts/under-window-manager.sh --no-install bash -c '
    source scripts/wine-env.sh
    scripts/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true # the prefix, once
    wineserver -p
    status=0
    ctest --preset windows -j "$1" || status=1
    echo "== The real window and the installer, under Wine"
    scripts/windows-check.sh "$2" || status=1
    wineserver -k
    exit $status' windows-tests "$jobs" "$installer"
