#!/usr/bin/env bash
# Start-up benchmark of Windows programs under Wine: the time from starting a program to its
# window being shown, the mean of several runs (not a test).
#
#   scripts/windows-startup-bench.sh                    the empty window program, and the example
#                                                       application when the Windows build has it
#   scripts/windows-startup-bench.sh EXE CAPTION ...    the given programs, by their window caption
#
# Settings: QUORVANE_BENCH_RUNS (20), QUORVANE_BENCH_ENTRIES (1000 entries for .pas, seeded
# before the runs), QUORVANE_WINDOWS_BUILD (build/windows).
#
# Protocol. A program is ready when its top-level window with the caption is mapped on the X
# display: Wine maps a window when the program shows it, so the program itself needs no code for
# the benchmark and takes no command line. The driver polls the display (xdotool search
# --onlyvisible, every few milliseconds, as xdotool's own --sync waits half a second between
# looks), then ends the program. Programs run inside a private Xvfb when no display is set, with
# one wine server for the whole run, on a prefix of their own (build/windows/benchprefix), so
# that the seeded entries never reach the tests' prefix. One run of each program before the
# measured ones warms the caches and is not counted; the measured runs take turns.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${QUORVANE_WINDOWS_BUILD:-build/windows}")
runs=${QUORVANE_BENCH_RUNS:-20}
entries=${QUORVANE_BENCH_ENTRIES:-1000}
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
for tool in wine wineserver xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: the benchmark cannot run." >&2; exit 1; }
done

programs=()
if [ $# -eq 0 ]; then
  cmake --preset windows -B "$build" >/dev/null
  cmake --build "$build" -j "$jobs" --target empty_window >/dev/null
  programs+=("$build/bench/empty_window.exe" "Quorvane empty window")
  if cmake --build "$build" -j "$jobs" --target ContextMenu >/dev/null 2>&1; then
    programs+=("$build/app/ContextMenu.exe" 'Quorvane "TContextMenu" Example')
  fi
else
  [ $(($# % 2)) -eq 0 ] || { echo "usage: $0 [EXE CAPTION]..." >&2; exit 2; }
  programs=("$@")
fi

export WINEPREFIX="$build/benchprefix"
source scripts/wine-session.sh
quorvane_wine_start

# The entries the example application loads at start-up, as its registry layout has them.
seed_entries() {
  local file="$WINEPREFIX/drive_c/seed.reg" i
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[-HKEY_CLASSES_ROOT\\.pas]\r\n\r\n'
    for ((i = 1; i <= entries; i++)); do
      printf '[HKEY_CLASSES_ROOT\\.pas\\shell\\Entry%d]\r\n@="Caption %d"\r\n' "$i" "$i"
      printf '"icon"="C:\\\\windows\\\\notepad.exe"\r\n\r\n'
      printf '[HKEY_CLASSES_ROOT\\.pas\\shell\\Entry%d\\command]\r\n' "$i"
      printf '@="C:\\\\windows\\\\notepad.exe \\"%%1\\""\r\n\r\n'
    done
  } >"$file"
  wine regedit /S 'C:\seed.reg' </dev/null >/dev/null 2>&1
  rm -f "$file"
}

now_ns() { date +%s%N; }

# One start: milliseconds to the window, on standard output.
measure() {
  local exe=$1 pattern=$2 start pid elapsed
  start=$(now_ns)
  wine "$exe" </dev/null >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$exe ended without showing its window" >&2
      return 1
    fi
    if (( ($(now_ns) - start) / 1000000 > 60000 )); then
      echo "$exe showed no window within a minute" >&2
      kill "$pid" 2>/dev/null || true
      return 1
    fi
    sleep 0.002
  done
  elapsed=$(( ($(now_ns) - start) / 1000 ))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$elapsed"
}

# The caption as a regular expression of the whole window name.
caption_pattern() { printf '^%s$' "$(printf '%s' "$1" | sed 's/[][\.^$*+?(){}|]/\\&/g')"; }

echo "-- seeding $entries entries for .pas"
seed_entries
count=$(( ${#programs[@]} / 2 ))
patterns=()
for ((p = 0; p < count; p++)); do
  patterns+=("$(caption_pattern "${programs[2 * p + 1]}")")
  measure "${programs[2 * p]}" "${patterns[p]}" >/dev/null
done
# The programs take turns, so that a change in the machine's load meets each of them alike.
echo "-- $runs starts of each program, taking turns, display $DISPLAY"
declare -A times
for ((r = 0; r < runs; r++)); do
  for ((p = 0; p < count; p++)); do
    times[$p]+="$(measure "${programs[2 * p]}" "${patterns[p]}") "
    sleep 0.2  # lets the server finish with the ended program
  done
done
summary=()
for ((p = 0; p < count; p++)); do
  line=$(printf '%s\n' ${times[$p]} | awk -v name="$(basename "${programs[2 * p]}")" '
    { t = $1 / 1000; sum += t; sq += t * t; if (NR == 1 || t < min) min = t; if (t > max) max = t }
    END { mean = sum / NR; sd = sqrt(sq / NR - mean * mean);
          printf "%-18s mean %8.1f ms  sd %6.1f  min %8.1f  max %8.1f  (n = %d)\n",
                 name, mean, sd, min, max, NR }')
  echo "$line"
  summary+=("$line")
done
if [ ${#summary[@]} -ge 2 ]; then
  # Every further program against the first, the floor.
  printf '%s\n' "${summary[@]}" | awk '{ name[NR] = $1; mean[NR] = $3 } END {
    for (i = 2; i <= NR; i++) printf "%s / %s: %.2f\n", name[i], name[1], mean[i] / mean[1] }'
fi
