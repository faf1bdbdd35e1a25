#!/usr/bin/env bash
# Builds the fuzzing harnesses (clang, libFuzzer with AddressSanitizer and UBSan), writes the
# seeds, and runs each harness for SECONDS (default 20) on its growing corpus. Any crash,
# hang or memory blow-up fails the run; the input that did it lies in build-fuzz/artifacts.
#   bash scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-20}"
shift || true
BUILD="${FUZZ_BUILD_DIR:-build-fuzz}"
ALL=(fuzz_unrar_library fuzz_rar_listing fuzz_zip_reader fuzz_7z_reader fuzz_json fuzz_text_pages fuzz_jpeg)
HARNESSES=("$@")
[ ${#HARNESSES[@]} -eq 0 ] && HARNESSES=("${ALL[@]}")

# Largest input per harness: archives and pictures need room, drawing a page costs more.
max_len() {
  case "$1" in
    fuzz_text_pages) echo 8192 ;;
    fuzz_json|fuzz_rar_listing) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

bash scripts/install-deps.sh
cmake -S fuzz -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"${FUZZ_JOBS:-4}" >/dev/null
rm -rf "$BUILD/seeds"
"$BUILD/bin/make_fuzz_seeds" "$BUILD/seeds" >/dev/null
mkdir -p "$BUILD/artifacts"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}"
export QT_QPA_PLATFORM=offscreen

failed=()
for h in "${HARNESSES[@]}"; do
  corpus="$BUILD/corpus/$h"
  mkdir -p "$corpus"
  echo "== $h (${SECONDS_EACH} s)"
  if ! "$BUILD/bin/$h" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2560 \
      -max_len="$(max_len "$h")" -print_final_stats=1 -close_fd_mask=1 \
      -artifact_prefix="$BUILD/artifacts/$h-" "$corpus" "$BUILD/seeds/$h" 2>"$BUILD/$h.log"; then
    tail -n 40 "$BUILD/$h.log"
    failed+=("$h")
  else
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$BUILD/$h.log" | tr '\n' ' '
    echo
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $BUILD/artifacts)"
  exit 1
fi
