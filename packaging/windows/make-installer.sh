#!/usr/bin/env bash
# Makes the Windows installer (installer.nsi, with NSIS) of the folder that
# `cmake --install` filled for Windows:
#
#   packaging/windows/make-installer.sh FOLDER ICON VERSION NUMBERS OUTFILE
#
# VERSION is the version as the program states it, NUMBERS the same as four
# numbers (a.b.c.d) for the installer's version resource.
set -euo pipefail
if [ $# -ne 5 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 2
fi
folder=$(realpath "$1")
icon=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
lists=$(mktemp -d)
trap 'rm -rf "$lists"' EXIT
# The folder's files, one File line each (and a Delete line for the
# uninstaller, which removes what it installed and nothing else: a folder
# the user chose may hold more).
(
    cd "$folder"
    find . -type d | sort | while read -r dir; do
        sub=${dir#.}
        echo "SetOutPath \"\$INSTDIR${sub//\//\\}\""
        find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
            echo "File \"$folder/${file#./}\""
        done
    done
) >"$lists/files.nsh"
(
    cd "$folder"
    find . -type f | sort | while read -r file; do
        name=${file#./}
        echo "Delete \"\$INSTDIR\\${name//\//\\}\""
    done
    find . -mindepth 1 -type d | sort -r | while read -r dir; do
        name=${dir#./}
        echo "RMDir \"\$INSTDIR\\${name//\//\\}\""
    done
) >"$lists/unfiles.nsh"
makensis -V2 -INPUTCHARSET UTF8 -NOCD \
    -DVERSION="$3" -DVERSION_NUMBERS="$4" -DLISTS="$lists" -DICON="$icon" \
    -DLICENCE="$here/licence.txt" -DOUTFILE="$(realpath -m "$5")" \
    "$here/installer.nsi"
