#!/usr/bin/env bash
# The Windows program end to end under Wine, as a user meets it: started on a fresh prefix with
# a real display, its window found by its caption and measured, two rows added and applied with
# the keyboard and the mouse, the saved entries read back with Wine's reg.exe, a third row added
# and applied with the keyboard alone, a screenshot taken and checked. Without a DISPLAY it
# starts a private Xvfb.
#   windows-e2e.sh <ContextMenu.exe> <work folder, emptied first>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <ContextMenu.exe> <work folder>" >&2; exit 2; }
exe=$(realpath "$1")
work=$(realpath -m "$2")

fail() { echo "windows-e2e: $*" >&2; exit 1; }
step() { echo "-- $*"; }
for tool in wine wineserver xdotool import identify convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh installs the windows profile)"
done

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX="$work/prefix" WINEARCH=win32 WINEDEBUG=-all
# No debugger (a crash fails), no Mono or Gecko offered while the prefix is made.
# No menu builder, which would rewrite the host's desktop associations after a save.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"
caption='Quorvane "TContextMenu" Example'
client_width=449
client_height=259

xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || fail "no DISPLAY and no Xvfb"
  # Xvfb picks a free display number and writes it once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
fi
step "display $DISPLAY"

# One wine server for the whole check, holding none of our output pipes.
step "making a fresh prefix"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 || fail "the wine server did not start"
wineboot -i </dev/null >/dev/null 2>&1 || fail "wineboot could not make the prefix"
# The caption buttons are drawn with Marlett; the form asks for Tahoma.
fonts="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
  [ -e "/usr/share/wine/fonts/$font" ] && ln -sf "/usr/share/wine/fonts/$font" "$fonts/$font"
done

# Starts the program and waits for its window; sets window.
start_app() {
  wine "$exe" </dev/null >>"$work/app.log" 2>&1 &
  app_pid=$!
  window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && return 0
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.1
  done
  fail "no window captioned '$caption'"
}

# Waits for the program to end and checks that it ended normally.
wait_app_end() {
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "the program is still running after Close"
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "the program ended with exit code $status"
}

# Clicks at a point of the window's client area.
click_client() { xdotool mousemove --window "$window" $((left + $1)) $((top + $2)) click "${3:-1}"; }

# Without a window manager Wine maps just the client area unless it draws the frame itself.
step "client area (no frame drawn)"
start_app
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq "$client_width" ] && [ "$HEIGHT" -eq "$client_height" ] ||
  fail "client area ${WIDTH}x${HEIGHT}, wanted ${client_width}x${client_height}"
left=0 top=0
click_client 45 230  # Close
wait_app_end

step "frame; the popup menu from the Menu key, Shift+F10 and the mouse; two rows added; Apply"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
  </dev/null >/dev/null 2>&1
start_app
eval "$(xdotool getwindowgeometry --shell "$window")"
frame_x=$X frame_y=$Y frame_width=$WIDTH frame_height=$HEIGHT
# A fixed frame of the same width on three sides, the caption above.
left=$(((frame_width - client_width) / 2))
top=$((frame_height - client_height - left))
[ "$left" -gt 0 ] && [ "$top" -gt "$left" ] ||
  fail "no frame and caption around the client area: ${frame_width}x${frame_height}"
# The centre of the screen, by the frame.
read -r screen_width screen_height < <(xdotool getdisplaygeometry)
[ $((2 * frame_x + frame_width - screen_width)) -le 1 ] &&
  [ $((screen_width - 2 * frame_x - frame_width)) -le 1 ] || fail "not centred across the screen"
[ $((2 * frame_y + frame_height - screen_height)) -le 1 ] &&
  [ $((screen_height - 2 * frame_y - frame_height)) -le 1 ] || fail "not centred down the screen"

# The program's shown windows: its main window, and its popup menu while that is open.
shown_windows() { xdotool search --onlyvisible --class '^contextmenu\.exe$' 2>/dev/null | wc -l; }
# Opens the popup menu with the given gesture and waits for it to show.
open_menu() {
  local before
  before=$(shown_windows)
  "$@"
  for _ in $(seq 50); do [ "$(shown_windows)" -gt "$before" ] && return 0; sleep 0.1; done
  fail "no popup menu after: $*"
}
# Waits for the popup menu to close.
menu_closed() {
  for _ in $(seq 50); do [ "$(shown_windows)" -eq 1 ] && return 0; sleep 0.1; done
  fail "the popup menu stays open"
}

# Keys go to the window under the pointer: click into the list first.
click_client 224 116
sleep 0.5
open_menu xdotool key Menu  # the Menu key
xdotool key Down Return      # Add
menu_closed
open_menu xdotool key shift+F10
xdotool key Escape
menu_closed
open_menu click_client 224 116 3  # the right mouse button
xdotool key Down Return            # Add
menu_closed
sleep 0.3
click_client 401 230  # Apply

step "the saved entries, read back with reg.exe"
saved=
for _ in $(seq 50); do
  saved=$(wine reg query 'HKCR\.pas\shell' /s </dev/null 2>/dev/null | tr -d '\r') || true
  grep -qxF 'HKEY_CLASSES_ROOT\.pas\shell\Item2\command' <<<"$saved" && break
  sleep 0.2
done
printf '%s\n' "$saved" >"$work/saved.txt"
entries=$(grep -c '^HKEY_CLASSES_ROOT\\\.pas\\shell\\[^\\]*$' <<<"$saved" || true)
for key in 'Item1' 'Item1\command' 'Item2' 'Item2\command'; do
  grep -qxF "HKEY_CLASSES_ROOT\\.pas\\shell\\$key" <<<"$saved" ||
    fail "no key .pas\\shell\\$key after Apply; reg.exe gave:
$saved"
done
[ "$entries" -eq 2 ] || fail "$entries entries saved, wanted 2:
$saved"

step "the keyboard after Apply: the Menu key, Tab to Apply, Space, the Menu key again"
# Apply, clicked with the mouse, took the focus and disabled itself: the focus went on to the
# list, where the Menu key opens the popup menu.
open_menu xdotool key Menu
xdotool key Down Return  # Add
menu_closed
sleep 0.3
xdotool key Tab Tab Tab  # Close, Refresh, Apply
xdotool key space        # Apply, which disables itself again
for _ in $(seq 50); do
  saved=$(wine reg query 'HKCR\.pas\shell' /s </dev/null 2>/dev/null | tr -d '\r') || true
  grep -qxF 'HKEY_CLASSES_ROOT\.pas\shell\Item3\command' <<<"$saved" && break
  sleep 0.2
done
grep -qxF 'HKEY_CLASSES_ROOT\.pas\shell\Item3\command' <<<"$saved" ||
  fail "no key .pas\\shell\\Item3 after Tab to Apply and Space; reg.exe gave:
$saved"
open_menu xdotool key Menu  # the keyboard still reaches the window
xdotool key Escape
menu_closed

step "screenshot"
sleep 0.5
shot="$work/screenshot.png"
import -window root "$shot"
[ "$(identify -format '%w %h' "$shot")" = "$screen_width $screen_height" ] ||
  fail "the screenshot is $(identify -format '%wx%h' "$shot"), the screen ${screen_width}x${screen_height}"
convert "$shot" -crop "${frame_width}x${frame_height}+${frame_x}+${frame_y}" +repage "$work/window.png"
[ "$(identify -format '%w %h' "$work/window.png")" = "$frame_width $frame_height" ] ||
  fail "the window's part of the screenshot is $(identify -format '%wx%h' "$work/window.png")"
# A drawn window has its caption, frame, controls and text: many colours, not a blank area.
colours=$(identify -format '%k' "$work/window.png")
[ "$colours" -gt 16 ] || fail "the window looks blank in the screenshot ($colours colours)"

click_client 45 230  # Close
wait_app_end
echo "windows-e2e: passed (window ${frame_width}x${frame_height}, screenshot $shot)"
