#!/usr/bin/env bash
# Installs what is missing, builds the reader and its tests, and runs the whole test suite.
# With --sanitize the build uses AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh "$@"

build_dir=build
if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
fi
jobs=$(nproc 2>/dev/null || echo 4)
cd "$build_dir"
ctest --output-on-failure -j"$jobs" --timeout 900
