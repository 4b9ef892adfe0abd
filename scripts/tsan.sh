#!/usr/bin/env bash
# Builds the concurrency tests under ThreadSanitizer (preset "tsan") and runs them once.
# Any report stops the run with a non-zero exit.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$KORVA_JOBS"

home="$PWD/build/tsan/home"
rm -rf "$home"
mkdir -p "$home"
HOME="$home" TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/korva_concurrency_tests
