#!/usr/bin/env bash
# Runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan",
# clang; the same build holds the fuzz targets). Only the unit-test programs are built, not
# the plug-in formats. Any report stops the test program and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$KORVA_JOBS"

shards="$PWD/build/asan/shards"
rm -rf "$shards" "$PWD/build/asan/home" "$PWD/build/asan/logs"
mkdir -p "$shards"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt"

# A sanitized test is single-threaded and slow: each program runs in as many shards as there
# are compile jobs, side by side.
status=0
for path in build/asan/tests/korva_tests build/asan/tests/nn/korva_nn_tests build/asan/tests/korva_concurrency_tests; do
  name="$(basename "$path")"
  echo "asan: running $path in $KORVA_JOBS shards" >&2
  if ! run_gtest_shards "$name" "$KORVA_JOBS" "$shards" "$path"; then
    status=1
    for log in "$shards/$name"-*.log; do
      if ! grep -q '^\[  PASSED  \]' "$log"; then
        echo "asan: $name FAILED; $log ends:" >&2
        tail -n 80 "$log" >&2
      fi
    done
  fi
  echo "asan: $name: $gtest_tests_ran tests ran" >&2
done
exit "$status"
