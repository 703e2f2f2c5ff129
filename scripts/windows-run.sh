#!/usr/bin/env bash
# Builds the Windows program and starts it under Wine, to see it as a Windows user does: a
# private 32-bit prefix inside the build folder (its registry is the one the program edits), on
# this session's display. Arguments go to Wine's program unchanged (it takes none).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
quorvane_ensure windows
build=$(realpath -m "${QUORVANE_WINDOWS_BUILD:-build/windows}")
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: start scripts/windows-run.sh from a desktop session (X11)." >&2
  exit 1
fi

cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target ContextMenu >/dev/null

export WINEPREFIX="$build/run-prefix" WINEARCH=win32 WINEDEBUG=-all
# No menu builder, which would rewrite the host's desktop associations after a save.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "-- creating the Wine prefix $WINEPREFIX (once)"
  mkdir -p "$WINEPREFIX"
  wineboot -i </dev/null >/dev/null 2>&1
fi
# The form asks for Tahoma; the caption buttons Wine draws itself need Marlett.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
  [ -e "/usr/share/wine/fonts/$font" ] && ln -sf "/usr/share/wine/fonts/$font" "$fonts/$font"
done
# Without a window manager (a bare X server) Wine draws the frame and caption only when told.
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
    </dev/null >/dev/null 2>&1
fi
exec wine "$build/app/ContextMenu.exe" "$@"
