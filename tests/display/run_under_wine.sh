#!/usr/bin/env bash
# Runs a test program of the Windows build under Wine in the Wine tests'
# prefix and passes its exit status on; 77 (a skip, with its reason) when the
# program or Wine is missing.
#   run_under_wine.sh PROGRAM.exe PREFIX
set -u
program=${1:?program}
export WINEPREFIX=${2:?Wine prefix}
[ -f "$program" ] || { echo "SKIP: no $program (build the windows-i686 preset first)"; exit 77; }
command -v wine >/dev/null || { echo "SKIP: wine is not installed (scripts/test.sh installs it)"; exit 77; }
[ -f "$WINEPREFIX/system.reg" ] || { echo "SKIP: no Wine prefix at $WINEPREFIX (the wine_prefix test makes it)"; exit 77; }
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A console program: no X server needed.
unset DISPLAY
wine "$program"
status=$?
wineserver -w 2>/dev/null
exit $status
