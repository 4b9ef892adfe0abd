#!/usr/bin/env bash
# Builds everything in the test configuration and runs the whole test suite through CTest,
# then runs the concurrency tests once more under ThreadSanitizer, the unit tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and every fuzz target for a short time
# (KORVA_FUZZ_SECONDS per target, 30 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

# Compiler cache: paths are taken relative to the checkout, so another clone of the
# project (such as CI's) reuses what an earlier build compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1

step_started=$SECONDS
step_done() {
  echo "test.sh: $1 took $((SECONDS - step_started)) s" >&2
  step_started=$SECONDS
}

bash scripts/setup.sh
cmake --preset test
cmake --build --preset test
step_done "the test build"
ctest --preset test
step_done "ctest"

# Any ThreadSanitizer report stops the run with a non-zero exit.
cmake --preset tsan
cmake --build --preset tsan --target korva_concurrency_tests
tsan_home="$(mktemp -d)"
trap 'rm -rf "$tsan_home"' EXIT
HOME="$tsan_home" TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/korva_concurrency_tests
step_done "the ThreadSanitizer run"

bash scripts/asan.sh
step_done "the AddressSanitizer run"

# Every committed seed runs first, so a fault found once stays found; the rest of the time
# explores new inputs.
bash scripts/fuzz.sh "${KORVA_FUZZ_SECONDS:-30}"
step_done "fuzzing"
