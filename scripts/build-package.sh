#!/usr/bin/env bash
# Builds the .deb as Debian builds its own packages (its usual hardening
# flags: stack protector, fortified functions, immediate binding), and prints
# where it is. Used by install.sh and package-check.sh.
#
#   scripts/build-package.sh [SOURCE_FOLDER]   (this clone by default)
set -euo pipefail
if [ "${1-}" = "--help" ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
cd "${1:-$(dirname "$0")/..}"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags=(
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
)
cmake --preset package "${flags[@]}" >&2
cmake --build --preset package >&2
rm -rf build/package/package
cpack --preset package >&2
ls "$PWD"/build/package/package/oddeven_*.deb
