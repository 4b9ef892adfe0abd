#!/usr/bin/env bash
# Builds everything in the test configuration and runs the whole test suite through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset test
cmake --build --preset test
ctest --preset test
