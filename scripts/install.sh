#!/usr/bin/env bash
# Builds the .deb and installs it, or removes it again; as root or as a user
# with sudo (used only when not root).
#
#   scripts/install.sh            build the package and install it
#   scripts/install.sh --remove   remove the installed package
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

case ${1-} in
--remove)
    "${sudo[@]}" apt-get remove -y oddeven
    exit 0
    ;;
"") ;;
*)
    echo "usage: $0 [--remove]" >&2
    exit 2
    ;;
esac

oddeven_install_missing "${oddeven_build_packages[@]}" dpkg-dev file
cmake --preset package
cmake --build --preset package
rm -rf build/package/package
cpack --preset package
deb=$(ls build/package/package/oddeven_*.deb)
# apt wants a path it can tell from a package name, and reads the file as
# its own unprivileged user: a copy in a folder everyone can read.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp "$deb" "$staging/"
chmod 755 "$staging"
chmod 644 "$staging/$(basename "$deb")"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "$staging/$(basename "$deb")"
echo "installed: oddeven (the window, in the menu's utilities), oddeven-filter, and their man pages"
