#!/usr/bin/env bash
# Cross-builds the 32-bit Windows build with mingw-w64 and runs its tests under Wine: a private
# 32-bit prefix inside the build folder (made once, then reused), one wine server for the whole
# run, and a private Xvfb for the windows and dialogs when no display is set.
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
export WINEPREFIX="$build/wineprefix"
source scripts/wine-session.sh
quorvane_wine_start
echo "-- running the tests under Wine (display $DISPLAY)"
ctest --test-dir "$build" --output-on-failure -j 4
