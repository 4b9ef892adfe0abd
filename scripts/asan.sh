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
rm -rf "$home"
mkdir -p "$home"

for path in build/asan/tests/korva_tests build/asan/tests/nn/korva_nn_tests build/asan/tests/korva_concurrency_tests; do
  echo "asan: running $path" >&2
  HOME="$home" \
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt" \
    "$path"
done
