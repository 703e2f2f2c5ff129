#!/usr/bin/env bash
# Cross-builds the 32-bit Windows build with mingw-w64 and runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "Windows build: not set up yet" >&2
exit 1
