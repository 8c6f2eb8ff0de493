#!/usr/bin/env bash
# Builds the .deb and checks it the way CI does: its dependencies resolve,
# lintian finds nothing but the missing maintainer address, its desktop entry
# and AppStream metadata validate, its files are where the desktop entry says,
# its man pages render, the installed program's window appears (under a
# virtual display) and closes; and a build after a commit has a greater
# version and replaces the first when installed over it.
#
#   scripts/package-check.sh
set -euo pipefail
if [ "${1-}" = "--help" ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}" "${oddeven_window_packages[@]}" \
    "${oddeven_package_packages[@]}"

deb=$(scripts/build-package.sh)
echo "package: $deb ($(stat -c %s "$deb") bytes)"
version=$(dpkg-deb -f "$deb" Version)
echo "version: $version"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
echo "recommends: $(dpkg-deb -f "$deb" Recommends)"
# (Outputs are read whole before they are searched: a reader that stops early
# would end the writer with SIGPIPE, which pipefail counts as a failure.)
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6svg6; do
    [[ $depends == *"$p"* ]] || { echo "Depends misses $p" >&2; exit 1; }
done
apt-get install --simulate "$deb" >/dev/null
echo "its dependencies resolve"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
id=org.oddeven.oddeven
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop"
appstreamcli validate --pedantic --no-net "$metainfo"
[ -s "$root/usr/share/doc/oddeven/copyright" ] || { echo "no copyright file" >&2; exit 1; }

# The filter runs as installed, and both man pages render without a warning.
[ "$(printf 'a\nb\nc\nd\ne\n' | "$root/usr/bin/oddeven-filter" | tr '\n' ' ')" = "b d e c a " ] ||
    { echo "the installed oddeven-filter does not reorder" >&2; exit 1; }
for page in oddeven oddeven-filter; do
    file=$root/usr/share/man/man1/$page.1.gz
    # Clean in a UTF-8 locale and in the plain C one (ASCII output) alike.
    warnings=$(zcat "$file" | preconv | groff -ww -z -man -Tutf8 2>&1;
        LC_ALL=C MANWIDTH=80 man -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "$page.1: $warnings" >&2; exit 1; }
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file")
    [[ $rendered == NAME* || $rendered == *$'\n'NAME* ]] ||
        { echo "$page.1 does not render" >&2; exit 1; }
done
echo "man pages render cleanly"

exec_path=$(sed -n 's/^Exec=//p' "$desktop" | cut -d' ' -f1)
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root$exec_path" ] || { echo "Exec=$exec_path is not in the package" >&2; exit 1; }
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    { echo "Icon=$icon is not in the package" >&2; exit 1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
echo "installed files: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"

# lintian: what is left is the maintainer's address, which there isn't yet
# (the maintainer field, and the changelog's trailer with it).
# (In a temporary folder of its own, removed after: lintian leaves its
# mldbm-elf-* files behind in TMPDIR.)
lintian_tmp=$(mktemp -d)
lintian_tags=$(TMPDIR=$lintian_tmp lintian --no-tag-display-limit "$deb" 2>/dev/null |
    grep -E '^[EW]:' || true)
rm -rf "$lintian_tmp"
unexpected=$(grep -vE 'malformed-contact|syntax-error-in-debian-changelog' <<<"$lintian_tags" || true)
[ -z "$unexpected" ] || { echo "lintian: $unexpected" >&2; exit 1; }
echo "lintian: clean but for the missing address ($(grep -c . <<<"$lintian_tags") tags)"

QT_QPA_PLATFORM=xcb scripts/under-window-manager.sh scripts/smoke-window.sh "$root$exec_path" "$desktop"

# A build after a commit: a greater version, installed over the first (into
# a package database of its own, not the system's) it replaces the program.
clone=$(mktemp -d)
trap 'rm -rf "$root" "$clone"' EXIT
git clone -q . "$clone/source"
git -C "$clone/source" -c user.name=check -c user.email=check@localhost \
    commit -q --allow-empty -m "a later commit"
later=$(scripts/build-package.sh "$clone/source" 2>"$clone/build.log") ||
    { cat "$clone/build.log" >&2; echo "the build after a commit failed" >&2; exit 1; }
later_version=$(dpkg-deb -f "$later" Version)
dpkg --compare-versions "$later_version" gt "$version" ||
    { echo "the later build's version $later_version is not greater than $version" >&2; exit 1; }
db=$clone/root
mkdir -p "$db/var/lib/dpkg/info" "$db/var/lib/dpkg/updates"
touch "$db/var/lib/dpkg/status"
# (dpkg looks for ldconfig and start-stop-daemon, which are in sbin folders
# that a user's PATH may not have.)
install_into() {
    local output
    output=$(PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin dpkg --root="$db" --force-depends \
        --force-not-root --force-script-chrootless --log=/dev/null -i "$1" 2>&1) ||
        { echo "installing $1 into $db failed: $output" >&2; exit 1; }
}
install_into "$deb"
install_into "$later"
installed=$(dpkg --root="$db" -s oddeven | sed -n 's/^Version: //p')
[ "$installed" = "$later_version" ] || { echo "installed $installed, not $later_version" >&2; exit 1; }
"$db/usr/bin/oddeven-filter" --version | grep -qF "$later_version" ||
    { echo "the installed filter is not the later build's" >&2; exit 1; }
echo "second install: $version, then $later_version over it, replacing the programs"
