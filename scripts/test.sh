#!/usr/bin/env bash
# The quick suite: builds everything in the test configuration (optimised, no link-time
# optimisation) and runs the whole test suite through CTest, the host-level tests that load
# the built VST3 and LV2 bundles included. The sanitizer and fuzz runs are scripts/reliability.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

bash scripts/setup.sh test
cmake --preset test
cmake --build --preset test -j "$KORVA_JOBS"
step_done "the test build"
ctest --preset test
step_done "ctest"
