# The environment every Wine run of ours has; sourced by wine-run.sh,
# windows.sh, windows-check.sh and bench/startup.sh.
#
# The project's own Wine prefix (ODDEVEN_WINEPREFIX, by default under
# ~/.cache/oddeven); Wine quiet; no Mono or Gecko (nothing here needs them,
# and Wine would offer to fetch them). Wine names Unix files in the locale's
# character set: outside a UTF-8 locale (a login with no LANG) Cyrillic file
# names are lost on the way, so the plain UTF-8 one is used there.
export WINEPREFIX=${ODDEVEN_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/oddeven/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
