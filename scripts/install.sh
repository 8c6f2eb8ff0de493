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
#
# Each says in one line what it did; the build's own output goes to
# build/package-build.log, shown only when the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi

case ${1-} in
--remove)
    if ! version=$(dpkg-query -W -f='${Version}' oddeven 2>/dev/null) || [ -z "$version" ]; then
        echo "oddeven is not installed: nothing removed"
        exit 0
    fi
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq oddeven 2>&1 >/dev/null |
        { grep -v '^debconf: delaying package configuration' || true; } >&2
    echo "removed: oddeven $version (what was installed with it stays;" \
        "'apt-get autoremove' takes away what nothing else needs)"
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
log=build/package-build.log
mkdir -p build
echo "building the package (its log: $log)..."
if ! deb=$(scripts/build-package.sh 2>"$log"); then
    tail -n 30 "$log" >&2
    echo "$0: the package's build failed; the whole log is $log" >&2
    exit 1
fi
# apt wants a path it can tell from a package name, and reads the file as
# its own unprivileged user: a copy in a folder everyone can read.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp "$deb" "$staging/"
chmod 755 "$staging"
chmod 644 "$staging/$(basename "$deb")"
installed_packages() {
    dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort
}
before=$(installed_packages)
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --reinstall --allow-downgrades "$staging/$(basename "$deb")" 2>&1 \
    >/dev/null | { grep -v '^debconf: delaying package configuration' || true; } >&2
version=$(dpkg-query -W -f='${Version}' oddeven)
# What came with it: the packages new since, the ones it recommends named.
recommended=$(dpkg-query -W -f='${Recommends}' oddeven | tr ',' '\n' |
    sed 's/^ *//; s/[ (].*//' | sort)
added=$(comm -13 <(echo "$before") <(installed_packages) | grep -vx oddeven || true)
added_recommended=$(comm -12 <(echo "$added") <(echo "$recommended") | paste -sd ' ' -)
also=$(echo "$added" | paste -sd ' ' -)
echo "installed: oddeven $version (the window, in the menu's utilities, oddeven-filter" \
    "and their man pages); also installed: ${also:-nothing}${added_recommended:+" (recommended by" \
    "oddeven: $added_recommended, with what they need)"}"
