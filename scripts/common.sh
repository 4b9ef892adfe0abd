# Sourced by the build and test scripts, from the checkout's root.

# Compiler cache: paths are taken relative to the checkout, so another clone of the
# project (such as CI's) reuses what an earlier build compiled. Four configurations
# (test and release share one, tsan, asan, and the host-level tests' JUCE) need more room
# than ccache's default 5 GB.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# JUCE's core module expands __DATE__ and __TIME__ (for a compilation date nothing of ours
# reads); without this it would be compiled anew in every build.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"

# Compile jobs: one per core this process may use (nproc honours an affinity mask), but no
# more than memory holds, at about 2 GiB for the largest of JUCE's translation units. A
# two-core machine gets the two jobs the presets name; a larger one is not left idle.
if [ -z "${KORVA_JOBS:-}" ]; then
  available_kib="$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || echo 0)"
  KORVA_JOBS="$(nproc 2>/dev/null || echo 2)"
  memory_jobs=$((available_kib / (2 * 1024 * 1024)))
  if [ "$memory_jobs" -lt "$KORVA_JOBS" ]; then KORVA_JOBS="$memory_jobs"; fi
  if [ "$KORVA_JOBS" -lt 1 ]; then KORVA_JOBS=1; fi
fi
export KORVA_JOBS

# `run_gtest_shards NAME SHARDS FOLDER COMMAND...`: runs a GoogleTest program (COMMAND, with
# whatever runs it in front) in SHARDS shards side by side, each with a home folder of its own
# (FOLDER/home-NAME-I) and its log (FOLDER/NAME-I.log). Fails when any shard fails; leaves the
# number of tests the shards ran in `gtest_tests_ran`.
run_gtest_shards() {
  local name="$1" shards="$2" folder="$3" shard status=0
  shift 3
  local pids=()
  for ((shard = 0; shard < shards; ++shard)); do
    mkdir -p "$folder/home-$name-$shard"
    HOME="$folder/home-$name-$shard" GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
      "$@" --gtest_brief=1 >"$folder/$name-$shard.log" 2>&1 &
    pids+=("$!")
  done
  for shard in "${!pids[@]}"; do
    wait "${pids[$shard]}" || status=$?
  done
  gtest_tests_ran="$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran.*/\1/p' "$folder/$name"-*.log |
    awk '{ total += $1 } END { print total + 0 }')"
  return "$status"
}

# `step_done WHAT` prints how long the step since the previous call took, and keeps it for
# `print_step_times`.
script_started=$SECONDS
step_started=$SECONDS
step_names=()
step_seconds=()
step_done() {
  local took=$((SECONDS - step_started))
  echo "${0##*/}: $1 took $took s" >&2
  step_names+=("$1")
  step_seconds+=("$took")
  step_started=$SECONDS
}

# `print_step_times PREFIX STATUS [WARN_MINUTES]`: every step's time, the one that failed
# (STATUS non-zero), the total, and a warning when the total passed WARN_MINUTES.
print_step_times() {
  local prefix="$1" status="$2" warn_minutes="${3:-}" total=$((SECONDS - script_started)) i
  echo "$prefix: step times" >&2
  for i in "${!step_names[@]}"; do
    printf '%s: %6d s  %s\n' "$prefix" "${step_seconds[$i]}" "${step_names[$i]}" >&2
  done
  if [ "$status" -ne 0 ]; then
    printf '%s: %6d s  the step that failed (exit %d)\n' "$prefix" $((SECONDS - step_started)) "$status" >&2
  fi
  printf '%s: total %d s (%d min %d s)\n' "$prefix" "$total" $((total / 60)) $((total % 60)) >&2
  if [ -n "$warn_minutes" ] && [ "$total" -gt $((warn_minutes * 60)) ]; then
    echo "$prefix: WARNING: the run took more than $warn_minutes minutes; CI stops at 90" >&2
  fi
}
