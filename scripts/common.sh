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

# `step_done WHAT` prints how long the step since the previous call took.
step_started=$SECONDS
step_done() {
  echo "${0##*/}: $1 took $((SECONDS - step_started)) s" >&2
  step_started=$SECONDS
}
