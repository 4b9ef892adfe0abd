# Sourced by the build scripts. Compiler cache: paths are taken relative to the checkout,
# so another clone of the project (such as CI's) reuses what an earlier build compiled.
# Five configurations (release, test, tsan, asan and the host-level tests' JUCE) need more
# room than ccache's default 5 GB.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
