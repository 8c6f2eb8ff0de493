#!/usr/bin/env bash
# Builds the .deb, checks its dependencies resolve, installs it into a clean
# root, validates the desktop entry and AppStream metadata there, checks the
# files are where the desktop entry says, and starts the installed program
# under a virtual display until its window appears, then closes it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
oddeven_install_missing "${oddeven_build_packages[@]}" "${oddeven_window_packages[@]}" \
    "${oddeven_package_packages[@]}"

cmake --preset package
cmake --build --preset package
rm -rf build/package/package
cpack --preset package
deb=$(ls build/package/package/oddeven_*.deb)
echo "package: $deb ($(stat -c %s "$deb") bytes)"
echo "depends: $(dpkg-deb -f "$deb" Depends)"
echo "recommends: $(dpkg-deb -f "$deb" Recommends)"
# (Outputs are read whole before they are searched: a reader that stops early
# would end the writer with SIGPIPE, which pipefail counts as a failure.)
depends=$(dpkg-deb -f "$deb" Depends)
for p in libqt6widgets6 libqt6svg6; do
    [[ $depends == *"$p"* ]] || { echo "Depends misses $p" >&2; exit 1; }
done
apt-get install --simulate "./$deb" >/dev/null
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

exec_path=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root$exec_path" ] || { echo "Exec=$exec_path is not in the package" >&2; exit 1; }
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    { echo "Icon=$icon is not in the package" >&2; exit 1; }
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
echo "installed files: $(cd "$root" && find . -type f | sort | tr '\n' ' ')"

QT_QPA_PLATFORM=xcb scripts/under-window-manager.sh scripts/smoke-window.sh "$root$exec_path" "$desktop"
