#!/usr/bin/env bash
# Cross-builds the 32-bit Windows build with mingw-w64 and runs its tests under Wine: a private
# 32-bit prefix inside the build folder (made once, then reused) and one wine server for the
# whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${QUORVANE_WINDOWS_BUILD:-build/windows}")
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
for tool in i686-w64-mingw32-g++-posix wine wineserver; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: the Windows suite cannot run." >&2; exit 1; }
done

echo "-- configuring and building the Windows build in $build"
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

# The same prefix as the build's test emulator (cmake/mingw-w64-i686.cmake).
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=-all
# Without winedbg a crashing test fails as it should instead of exiting 0; Mono and Gecko are
# not wanted and would be offered for download when the prefix is made.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"

# The server and the services it starts hold on to whatever pipes they inherit, which would keep
# a reader of our output waiting after the tests end: give them none.
[ -f "$WINEPREFIX/system.reg" ] || echo "-- creating the Wine prefix (once)"
mkdir -p "$WINEPREFIX"
# A server left running on this private prefix (a run that was stopped) would refuse the new one.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# Makes the prefix when missing, and starts its services here, where their output goes nowhere.
wineboot </dev/null >/dev/null 2>&1

echo "-- running the tests under Wine"
ctest --test-dir "$build" --output-on-failure -j 4
