#!/usr/bin/env bash
# Runs the registry and component benchmarks on the embedded store (native release build) and on
# Wine's registry (the Windows build), one after the other, and compares the two at N = 10000.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath -m "${QUORVANE_NATIVE_BUILD:-build/release}")
windows=$(realpath -m "${QUORVANE_WINDOWS_BUILD:-build/windows}")
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

cmake --preset release -B "$native" >/dev/null
cmake --build "$native" -j "$jobs" --target registry_bench component_bench >/dev/null
cmake --preset windows -B "$windows" >/dev/null
cmake --build "$windows" -j "$jobs" --target registry_bench component_bench >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wine_run() { "$PWD/cmake/wine-test.sh" "$windows/wineprefix" "$@" </dev/null; }

for bench in registry_bench component_bench; do
  echo "== $bench, embedded store"
  "$native/bench/$bench" | tee "$out/$bench.store"
  echo
  echo "== $bench, Wine's registry"
  wine_run "$windows/bench/$bench.exe" | tr -d '\r' | tee "$out/$bench.wine"
  echo
done

# The row of N = 10000: save is the first number after it, load the first after the second "|".
figures() { awk '$1 == 10000 { split($0, P, "|"); split(P[2], S, " "); split(P[3], L, " ");
                              print S[1], L[1] }' "$1"; }
echo "== N = 10000, microseconds per entry: embedded store, Wine's registry, Wine / store"
for bench in registry_bench component_bench; do
  read -r store_save store_load < <(figures "$out/$bench.store")
  read -r wine_save wine_load < <(figures "$out/$bench.wine")
  awk -v b="$bench" -v ss="$store_save" -v sl="$store_load" -v ws="$wine_save" -v wl="$wine_load" \
    'BEGIN { printf "%-16s save %9.2f %9.2f %7.1fx | load %9.2f %9.2f %7.1fx\n",
             b, ss, ws, ws / ss, sl, wl, wl / sl }'
done
