#!/usr/bin/env bash
# Builds the .deb and installs it, or removes it again; as root or as a user
# with sudo (used only when not root).
#
#   scripts/install.sh            build the package and install it (over an
#                                 installed one, whatever its version: each
#                                 build's version grows with the clone's
#                                 commits, and a build of uncommitted changes
#                                 is installed too)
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
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y oddeven
    exit 0
    ;;
--help | -h)
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
"") ;;
*)
    echo "usage: $0 [--remove]" >&2
    exit 2
    ;;
esac

oddeven_install_missing "${oddeven_build_packages[@]}" dpkg-dev file
deb=$(scripts/build-package.sh)
# apt wants a path it can tell from a package name, and reads the file as
# its own unprivileged user: a copy in a folder everyone can read.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp "$deb" "$staging/"
chmod 755 "$staging"
chmod 644 "$staging/$(basename "$deb")"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --reinstall --allow-downgrades "$staging/$(basename "$deb")" >/dev/null
version=$(dpkg-query -W -f='${Version}' oddeven)
echo "installed: oddeven $version (the window, in the menu's utilities), oddeven-filter," \
    "and their man pages"
