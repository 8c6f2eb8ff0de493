#!/usr/bin/env bash
# The environment every Wine run of ours has; sourced by wine-run.sh,
# windows.sh, windows-check.sh and bench/startup.sh.
#
# The project's own Wine prefix (ODDEVEN_WINEPREFIX, by default under
# ~/.cache/oddeven); Wine quiet; no Mono or Gecko (nothing here needs them,
# and Wine would offer to fetch them). Wine names Unix files in the locale's
# character set: outside a UTF-8 locale (a login with no LANG) Cyrillic file
# names are lost on the way, so the plain UTF-8 one is used there.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    # Run rather than sourced (--help, or by mistake): say what it is.
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
    echo "(It sets the environment of the shell that sources it: . scripts/wine-env.sh)"
    exit 0
fi
export WINEPREFIX=${ODDEVEN_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/oddeven/wine}
# Wine's server keeps its socket in a folder it makes in TMPDIR: the
# prefix's own folder beside it, so that nothing of it is left in /tmp.
export TMPDIR=$WINEPREFIX-tmp
mkdir -p "$TMPDIR"
export WINEDEBUG=${WINEDEBUG:--all}
# (No Mono or Gecko installer; and no winemenubuilder, which would copy the
# installer's Start menu entries into the user's own desktop menus.)
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
