#!/usr/bin/env bash
# The slower checks that CI runs after the quick suite (scripts/test.sh): the concurrency
# tests under ThreadSanitizer, the unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# and every fuzz target for KORVA_FUZZ_SECONDS (30 by default). The last two share one clang
# build (preset "asan"), so JUCE is compiled once for both.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

bash scripts/setup.sh ci

bash scripts/tsan.sh
step_done "the ThreadSanitizer build and run"

bash scripts/asan.sh
step_done "the AddressSanitizer build and run"

# Every committed seed runs first, so a fault found once stays found; the rest of the time
# explores new inputs.
bash scripts/fuzz.sh "${KORVA_FUZZ_SECONDS:-30}"
step_done "fuzzing"
