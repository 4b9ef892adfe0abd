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
rm -f "$runs"/*.status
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

# Each target is one process on one core: as many run side by side as there are compile
# jobs (two on a two-core machine), each with its own corpus and log.
fuzz_one() { # target: runs it and leaves its exit status in its log's .status file
  local target="$1" name="${1##*/korva_fuzz_}"
  local status=0
  mkdir -p "$work/corpus/$name"
  "$target" ${KORVA_FUZZ_SEED:+-seed="$KORVA_FUZZ_SEED"} -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$name-" "$work/corpus/$name" "fuzz/corpus/$name" >"$runs/$name.log" 2>&1 || status=$?
  echo "$status" >"$runs/$name.status"
}

for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$KORVA_JOBS" ]; do wait -n || true; done
  echo "fuzz: running ${target##*/korva_fuzz_} for ${seconds}s" >&2
  fuzz_one "$target" &
done
wait

summary=()
for target in "${targets[@]}"; do
  name="${target##*/korva_fuzz_}"
  log="$runs/$name.log"
  status="$(cat "$runs/$name.status" 2>/dev/null || echo 1)"
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $name FAILED (exit $status) after ${executions:-?} executions; log: $log" >&2
    exit "$status"
  fi

  summary+=("fuzz: $name: ${executions:-?} executions in ${seconds}s, corpus $(ls "$work/corpus/$name" | wc -l) + $(ls "fuzz/corpus/$name" | wc -l) seeds")
done

printf '%s\n' "${summary[@]}"
