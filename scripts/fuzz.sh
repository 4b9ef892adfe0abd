#!/usr/bin/env bash
# Builds the libFuzzer targets (in the "asan" configuration: clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one for the given number of seconds
# (default 60), starting from the committed seeds in fuzz/corpus/<target>/.
# New inputs go to build/fuzz-runs/corpus/<target>/ so the committed seeds stay as they are;
# a crash, hang, leak or failed check stops the run and leaves its input in
# build/fuzz-runs/artifacts/.
# KORVA_FUZZ_SEED fixes libFuzzer's random seed. That helps to retrace a run but does not
# make two runs alike: JUCE's code paths vary with timing and process, and so does coverage.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"

source scripts/common.sh

cmake --preset asan >/dev/null
cmake --build --preset fuzz -j "$KORVA_JOBS"

work="build/fuzz-runs"
runs="$work/logs"
# The preset and settings targets write their files into the temporary folder and nothing
# removes them when libFuzzer stops: the folder is the build's, emptied at each run.
rm -rf "$work/tmp"
mkdir -p "$runs" "$work/artifacts" "$work/home" "$work/tmp"
export HOME="$PWD/$work/home"
export TMPDIR="$PWD/$work/tmp"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt"

shopt -s nullglob
targets=(build/asan/fuzz/korva_fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets were built" >&2
  exit 1
fi

summary=()
for target in "${targets[@]}"; do
  name="${target##*/korva_fuzz_}"
  seeds="fuzz/corpus/$name"
  corpus="$work/corpus/$name"
  log="$runs/$name.log"
  mkdir -p "$corpus"

  echo "fuzz: running $name for ${seconds}s" >&2
  status=0
  "$target" ${KORVA_FUZZ_SEED:+-seed="$KORVA_FUZZ_SEED"} -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$name-" "$corpus" "$seeds" >"$log" 2>&1 || status=$?

  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $name FAILED (exit $status) after ${executions:-?} executions; log: $log" >&2
    exit "$status"
  fi

  summary+=("fuzz: $name: ${executions:-?} executions in ${seconds}s, corpus $(ls "$corpus" | wc -l) + $(ls "$seeds" | wc -l) seeds")
done

printf '%s\n' "${summary[@]}"
