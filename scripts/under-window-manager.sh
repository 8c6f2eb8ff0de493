#!/usr/bin/env bash
# Runs a command on a virtual X display under a real window manager (openbox),
# which frames windows as a desktop would, and exits with the command's status:
#
#   scripts/under-window-manager.sh [--no-install] COMMAND [ARGUMENT]...
#
# It blocks until the command ends: `scripts/under-window-manager.sh
# scripts/run.sh` runs until the window is closed (from another terminal,
# with the command it prints first, DISPLAY=... XAUTHORITY=... wmctrl -c
# Form1; or Ctrl+C here). It installs the display and the window manager where they are
# missing; with --no-install (the tests) it instead exits with status 77,
# saying what is missing.
set -euo pipefail

if [ "${1-}" = "--inside" ]; then
    cd "$2"
    status_file=$3
    shift 3
    # Where a person runs it, how to close the window from elsewhere: the
    # display is guarded by xvfb-run's own authority file.
    if [ "${ODDEVEN_CLOSE_HINT-}" = 1 ]; then
        printf 'To close the window from another terminal:\n  DISPLAY=%s XAUTHORITY=%q wmctrl -c Form1\n' \
            "$DISPLAY" "${XAUTHORITY-}" >&2
    fi
    status=0
    "$@" || status=$?
    echo "$status" >"$status_file"
    openbox --exit
    exit 0
fi

install=1
case ${1-} in
--help | -h | "")
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    [ -n "${1-}" ] && exit 0 || exit 2
    ;;
--no-install)
    install=0
    shift
    ;;
esac

source "$(dirname "$0")/deps.sh"
if [ "$install" = 1 ]; then
    oddeven_install_missing "${oddeven_window_packages[@]}"
else
    missing=()
    for tool in xvfb-run openbox xwininfo wmctrl xdotool; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    if ((${#missing[@]} != 0)); then
        echo "skipped: no ${missing[*]} here (scripts/deps.sh window installs them)"
        exit 77
    fi
fi

status_file=$(mktemp)
inner=$(mktemp)
oddeven_remove_on_exit "$status_file" "$inner"
oddeven_own_runtime_dir
# The command goes to openbox in a script of its own: openbox splits its
# --startup text as a plain shell word list, which knows no $'...' (what
# printf %q writes for a newline), and would run another command.
printf '%q ' "$(realpath "$0")" --inside "$PWD" "$status_file" "$@" >"$inner"
# (A person at a terminal is told how to close the window; openbox's word
# that it has no menu file, which it needs not, is left out.)
hint=0
[ -t 2 ] && hint=1
# (openbox says it on standard output; the pipe is waited for, so nothing
# of the command's output is lost at the end.)
ODDEVEN_CLOSE_HINT=$hint xvfb-run -a -s "-screen 0 ${ODDEVEN_SCREEN:-800x480x24}" \
    openbox --startup "bash $(printf '%q' "$inner")" |
    { grep --line-buffered -v 'Unable to find a valid menu file' || true; } || true
status=$(cat "$status_file")
exit "${status:-1}"
