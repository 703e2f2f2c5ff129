#!/bin/sh
# Runs one Windows test program under Wine: wine-test.sh <prefix> <program> [args...]
# The build's private 32-bit prefix; no debugger, so a crash fails the test instead of ending
# with exit code 0; no Mono or Gecko offered when the prefix is made.
prefix=$1
shift
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
# No menu builder: on a save's SHChangeNotify it would rewrite the host's desktop associations.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
# The first program of a wine session starts the session's services, which keep that program's
# output pipes open long after it ends, and a reader waiting for the end of the output waits
# with them. So the session starts here, with no pipes, and lingers for the next test. The lock
# keeps parallel tests from starting it twice; the server must not inherit it (-o).
flock -o "$WINEPREFIX/.session.lock" sh -c \
  'if wineserver -p15 </dev/null >/dev/null 2>&1; then wineboot </dev/null >/dev/null 2>&1; fi'
# Windows and dialogs need a display; scripts/windows-tests.sh starts a private Xvfb for the run.
[ -n "${DISPLAY:-}" ] || echo "wine-test.sh: DISPLAY is not set, no window can be shown" >&2
wine "$@"
status=$?
# A Windows program's own crash ends with its exception code (an access violation with 5, as
# tests/windows/ExpectCrash.cmake shows). A wine process killed by SIGSEGV is Wine's own crash,
# seen now and then under load as a process ends, after the program did its work: such a run
# says nothing of the program, so it runs once more.
if [ "$status" -eq 139 ]; then
  echo "wine-test.sh: wine itself died of SIGSEGV; running the program once more" >&2
  exec wine "$@"
fi
exit "$status"
