#!/usr/bin/env bash
# Runs a Windows program under Wine, as CTest and the scripts run the Windows
# build's programs (CMAKE_CROSSCOMPILING_EMULATOR):
#
#   scripts/wine-run.sh [--path DIR:DIR...] PROGRAM.exe [ARGUMENT]...
#
# --path names the folders the program's DLLs are in (WINEPATH).
# The Wine prefix is the project's own (ODDEVEN_WINEPREFIX, by default under
# ~/.cache/oddeven), made on first use. Wine drops QT_* variables on their way
# to a Windows program, so they are passed as WINEQT_*, which it hands on as
# QT_*. Qt Test under Wine writes its log to the debugger channel: when it is
# asked for a log file (-o FILE,txt), that file is shown afterwards.
set -uo pipefail
if [ "${1-}" = "--help" ] || [ $# -eq 0 ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
if [ "${1-}" = "--path" ]; then
    windows_path=
    IFS=: read -r -a folders <<<"$2"
    for folder in "${folders[@]}"; do
        windows_path+="${windows_path:+;}Z:${folder//\//\\}"
    done
    export WINEPATH=$windows_path
    shift 2
fi
source "$(dirname "$0")/wine-env.sh"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    wineboot --init >/dev/null 2>&1
    wineserver -w
    # Wine's own TrueType fonts (Tahoma: what Windows shows for the form's
    # font where Microsoft Sans Serif is missing) where Windows programs look.
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi
while IFS='=' read -r name value; do
    [[ $name == QT_* ]] && export "WINE$name=$value"
done < <(env)

log=
previous=
for arg in "$@"; do
    if [ "$previous" = "-o" ] && [[ $arg == *,txt ]]; then
        log=${arg%,txt}
    fi
    previous=$arg
done
[ -z "$log" ] || rm -f "$log"
wine "$@"
status=$?
if [ -n "$log" ] && [ -f "$log" ]; then
    cat "$log"
fi
exit "$status"
