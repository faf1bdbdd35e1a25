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
if [ "$build_dir" = build ]; then
  exec ctest --output-on-failure -j"$jobs" --timeout 900
fi

# LeakSanitizer's stop-the-world tracer now and then crashes at a process's exit ("Tracer
# caught signal 11 ... LeakSanitizer has encountered a fatal error"), after the program
# has passed: a fault of the sanitizer runtime, not a leak report. Tests that failed only
# that way run once more; any other failure fails the run.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
ctest --output-on-failure -j"$jobs" --timeout 900 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
[ "$status" -eq 0 ] && exit 0
other_failures=$(awk '
  /Test +#[0-9]+: / { name = $0; sub(/.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
                      if ($0 ~ /\*\*\*|Failed|Timeout|Not Run/) failed[name] = 1 }
  /LeakSanitizer has encountered a fatal error/ { if (name != "") tracer[name] = 1 }
  END { for (n in failed) if (!(n in tracer)) print n }' "$log")
if [ -n "$other_failures" ] || ! grep -q "Tracer caught signal" "$log"; then
  exit "$status"
fi
echo "Only LeakSanitizer's tracer crashed at exit; running those tests once more."
ctest --output-on-failure --rerun-failed --timeout 900
