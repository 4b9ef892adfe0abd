#!/usr/bin/env bash
# Runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (preset "asan",
# clang; the same build holds the fuzz targets). Only the unit-test programs are built, not
# the plug-in formats. Any report stops the test program and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$KORVA_JOBS"

home="$PWD/build/asan/home"
logs="$PWD/build/asan/logs"
rm -rf "$home" "$logs"
mkdir -p "$logs"

# Each program in as many shards as there are compile jobs, side by side (a sanitized test
# is single-threaded and slow); every shard has a home folder and a log of its own.
status=0
for path in build/asan/tests/korva_tests build/asan/tests/nn/korva_nn_tests build/asan/tests/korva_concurrency_tests; do
  name="$(basename "$path")"
  echo "asan: running $path in $KORVA_JOBS shards" >&2
  pids=()
  for ((shard = 0; shard < KORVA_JOBS; ++shard)); do
    mkdir -p "$home/$name-$shard"
    HOME="$home/$name-$shard" GTEST_TOTAL_SHARDS="$KORVA_JOBS" GTEST_SHARD_INDEX="$shard" \
    ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt" \
      "$path" --gtest_brief=1 >"$logs/$name-$shard.log" 2>&1 &
    pids+=("$!")
  done
  for shard in "${!pids[@]}"; do
    if ! wait "${pids[$shard]}"; then
      echo "asan: $name shard $shard FAILED; its log ($logs/$name-$shard.log) ends:" >&2
      tail -n 80 "$logs/$name-$shard.log" >&2
      status=1
    fi
  done
  ran="$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran.*/\1/p' "$logs/$name"-*.log | awk '{ total += $1 } END { print total + 0 }')"
  echo "asan: $name: $ran tests ran" >&2
done
exit "$status"
