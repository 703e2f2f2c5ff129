# Sourced by the scripts that run Windows programs under Wine: a display (a private Xvfb when
# none is set), one wine server for the whole run on the build's private 32-bit prefix, and the
# prefix's settings for windows without a window manager.
# Needs WINEPREFIX set; defines quorvane_wine_start, which installs an EXIT trap that stops both.

export WINEARCH=win32 WINEDEBUG=-all
# Without winedbg a crashing program fails as it should instead of exiting 0; Mono and Gecko are
# not wanted and would be offered for download when the prefix is made. A save tells the shell
# (SHChangeNotify), on which Wine's menu builder would rewrite the host's desktop associations.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d;winemenubuilder.exe=d"

quorvane_xvfb_pid=

quorvane_wine_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "$quorvane_xvfb_pid" ]; then
    kill "$quorvane_xvfb_pid" 2>/dev/null || true
    wait "$quorvane_xvfb_pid" 2>/dev/null || true
  fi
}

# A private X server on the first free display number, which Xvfb itself picks (-displayfd)
# and writes to us once it accepts connections.
quorvane_start_xvfb() {
  if ! command -v Xvfb >/dev/null; then
    echo "Xvfb is missing: Windows programs need a display." >&2
    return 1
  fi
  local number_file
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number_file" \
    </dev/null >/dev/null 2>&1 &
  quorvane_xvfb_pid=$!
  local tries=0
  until [ -s "$number_file" ]; do
    if ! kill -0 "$quorvane_xvfb_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
      echo "Xvfb did not start." >&2
      rm -f "$number_file"
      return 1
    fi
    sleep 0.1
  done
  export DISPLAY=":$(head -n 1 "$number_file")"
  rm -f "$number_file"
}

# Without a window manager Wine draws a window's frame and caption itself only when told to;
# the caption buttons are drawn with Marlett and the dialogs' texts want Tahoma, which the
# prefix does not have until they are in its Fonts folder.
quorvane_prepare_prefix() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" font
  mkdir -p "$fonts"
  for font in /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
              /usr/share/wine/fonts/marlett.ttf; do
    [ -e "$font" ] && [ ! -e "$fonts/$(basename "$font")" ] && ln -s "$font" "$fonts/"
  done
  if ! grep -qs '^"Decorated"="N"' "$WINEPREFIX/user.reg"; then
    # Programs read it as they start; the server saves it to the prefix later.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f \
      </dev/null >/dev/null 2>&1
  fi
  return 0
}

quorvane_wine_start() {
  [ -n "${DISPLAY:-}" ] || quorvane_start_xvfb || return 1
  trap quorvane_wine_stop EXIT
  mkdir -p "$WINEPREFIX"
  # One run per prefix at a time: a second would stop the first one's server below. Released
  # when the script and the Wine processes of its run have ended.
  exec 9>"$WINEPREFIX/.run.lock"
  if ! flock -n 9; then
    echo "-- waiting for another run on $WINEPREFIX to end"
    flock 9
  fi
  [ -f "$WINEPREFIX/system.reg" ] || echo "-- creating the Wine prefix (once)"
  # The server and the services it starts hold on to whatever pipes they inherit, which would
  # keep a reader of our output waiting after the run ends: give them none. A server left
  # running on this private prefix (a run that was stopped) would refuse the new one.
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1 9>&-
  # Makes the prefix when missing, and starts its services here, where their output goes nowhere.
  wineboot </dev/null >/dev/null 2>&1 9>&-
  quorvane_prepare_prefix
}
