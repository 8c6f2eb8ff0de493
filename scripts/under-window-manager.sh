#!/usr/bin/env bash
# Runs a command on a virtual X display under a real window manager (openbox),
# which frames windows as a desktop would, and exits with the command's status.
# The command starts only once the window manager is up: openbox runs it as its
# start-up command and is told to exit when it is done.
set -euo pipefail

if [ "${1-}" = "--inside" ]; then
    cd "$2"
    status_file=$3
    shift 3
    status=0
    "$@" || status=$?
    echo "$status" >"$status_file"
    openbox --exit
    exit 0
fi

source "$(dirname "$0")/deps.sh"
oddeven_install_missing "${oddeven_window_packages[@]}"

status_file=$(mktemp)
trap 'rm -f "$status_file"' EXIT
inner=$(printf '%q ' "$(realpath "$0")" --inside "$PWD" "$status_file" "$@")
xvfb-run -a -s "-screen 0 800x480x24" openbox --startup "$inner" || true
status=$(cat "$status_file")
exit "${status:-1}"
