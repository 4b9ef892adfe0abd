#!/usr/bin/env bash
# Runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (preset
# "asan", a Debug build). Only the unit-test programs are built, not the plug-in formats.
# Any report stops the test program and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset asan >/dev/null

# The unit-test programs that this tree has.
available="$(cmake --build build/asan --target help)"
programs=()
for program in korva_tests korva_nn_tests korva_concurrency_tests; do
  if grep -q "^$program:" <<<"$available"; then
    programs+=("$program")
  fi
done

cmake --build build/asan -j2 --target "${programs[@]}"

home="$PWD/build/asan/home"
rm -rf "$home"
mkdir -p "$home"

for program in "${programs[@]}"; do
  path="$(find build/asan -name "$program" -type f -perm -u+x | head -n 1)"
  echo "asan: running $path" >&2
  HOME="$home" \
  ASAN_OPTIONS="detect_leaks=1:halt_on_error=1" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$path"
done
