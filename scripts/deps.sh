#!/usr/bin/env bash
# Installs the Debian packages a profile needs. Sourced by ./run and ./test.
# As root it installs what is missing; as another user it prints the one line to run and fails.

quorvane_packages() {
  local base="cmake ninja-build g++ pkg-config libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev
    libcli11-dev nlohmann-json3-dev"
  case "$1" in
    # The desktop projection reads MIME types through GLib and Thunar's uca.xml through
    # pugixml, and compiles its own MIME types with shared-mime-info; its tests ask KIO 5.
    native) echo "$base qt6-base-dev xvfb xauth libpugixml-dev libglib2.0-dev shared-mime-info libkf5kio-dev" ;;
    run)    echo "$base qt6-base-dev libpugixml-dev libglib2.0-dev shared-mime-info" ;;
    # Windows programs under Wine need a display (a private Xvfb), xdotool finds and drives
    # their windows, the prefix gets Tahoma and Marlett from fonts-wine, imagemagick takes and
    # checks the end-to-end screenshot, x11-utils tells whether a window manager runs. The
    # command-line tool's two header-only libraries serve the cross build as they are.
    windows) echo "libcli11-dev nlohmann-json3-dev g++-mingw-w64-i686 googletest wine wine32:i386 xvfb xauth xdotool fonts-wine imagemagick x11-utils" ;;
  esac
}

quorvane_missing() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  echo "${missing[@]}"
}

quorvane_ensure() {
  local missing
  # shellcheck disable=SC2046
  missing=$(quorvane_missing $(quorvane_packages "$1"))
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run: sudo apt-get install -y $missing" >&2
    return 1
  fi
  if [[ "$missing" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
    QUORVANE_APT_UPDATED=
  fi
  if [ -z "${QUORVANE_APT_UPDATED:-}" ]; then
    apt-get update -q >/dev/null || return 1
    QUORVANE_APT_UPDATED=1
  fi
  echo "Installing: $missing" >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing >/dev/null || return 1
}
