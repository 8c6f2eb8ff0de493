#!/usr/bin/env bash
# scripts/under-window-manager.sh runs exactly the command it is given (a
# script of several lines, an argument with a space in it) on a display of
# its own, and ends with that command's status.
#
#   scripts/tests/under-window-manager-test.sh
set -uo pipefail
if [ "${1-}" = "--help" ]; then
    sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0"
    exit 0
fi
wrapper=$(dirname "$0")/../under-window-manager.sh
script='test -n "$DISPLAY" || exit 9
echo "ran with: $1"
exit 3'
output=$("$wrapper" --no-install bash -c "$script" name 'two words' 2>/dev/null)
status=$?
[ "$status" -eq 77 ] && exit 77
if [ "$status" -ne 3 ] || [[ $output != *"ran with: two words"* ]]; then
    echo "FAILED: status $status (3 expected), output: $output"
    exit 1
fi
echo "the command ran as given, and its status came back"
