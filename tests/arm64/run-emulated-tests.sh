#!/usr/bin/env bash
# Runs the arm64 build of scripts/build-arm64.sh under qemu's user-mode emulator:
#  - the unit test programs (engine, plug-in, concurrency, art, guide figures) and the LV2
#    host-level tests,
#    which load the arm64 LV2 bundle through the arm64 lilv;
#  - the VST3 check host, built for arm64, renders the Windows check's cases (six drive types,
#    two mixes, twelve block sizes, parameter changes mid-stream) from the arm64 VST3 bundle,
#    compared with the same host's amd64 render of the amd64 bundle;
#  - korva-render for arm64 against korva-render for amd64: the demo through each drive type
#    at three block sizes;
#  - the arm64 package: architecture, version, layout and each tool's --version.
# Ends with "arm64: N passed, N failed". Timings under emulation mean nothing and are not checked.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh

if [ -z "${KORVA_ARM64_DISPLAY:-}" ]; then
  KORVA_ARM64_DISPLAY=1 exec bash scripts/run-with-display.sh bash "$0" "$@"
fi

tolerance=1e-4
arm=build/arm64
emulator=qemu-aarch64-static
work="$PWD/build/arm64-tests"
rm -rf "$work"
mkdir -p "$work"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$arm/CMakeCache.txt" 2>/dev/null || true)"
if [ -z "$version" ] || [ ! -f "$arm/korva_${version}_arm64.deb" ]; then
  echo "run-emulated-tests: no arm64 build; run scripts/build-arm64.sh first" >&2
  exit 1
fi

# The amd64 side: the test build's plug-in and renderer (the quick suite builds them).
cmake --preset test >"$work/configure.log" 2>&1
cmake --build --preset test -j "$KORVA_JOBS" --target korva_core_VST3 korva-render >/dev/null
amd64_render=build/test/tools/render/korva-render
amd64_bundle="$(find build/test/plugin -type d -name KORVA.vst3 -path '*VST3*' | head -n 1)"
arm64_bundle="$(find "$arm/plugin" -type d -name KORVA.vst3 -path '*VST3*' | head -n 1)"

# The VST3 check host, for each architecture from the same sources.
cmake -S tests/windows -B build/arm64-check -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/linux-aarch64.cmake" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/arm64-check -j "$KORVA_JOBS" >/dev/null
cmake -S tests/windows -B build/windows-check-linux -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/windows-check-linux -j "$KORVA_JOBS" >/dev/null
step_done "the check hosts"

passed=0
failed=0
verdict() { # ok|fail, description
  if [ "$1" = ok ]; then
    echo "PASS $2"; passed=$((passed + 1))
  else
    echo "FAIL $2"; failed=$((failed + 1))
  fi
}
check() { # description, then the command that must succeed (its output is kept in $work)
  local description="$1"
  shift
  local log="$work/check-$((passed + failed)).log"
  if "$@" >"$log" 2>&1; then
    verdict ok "$description"
  else
    verdict fail "$description"
    tail -n 40 "$log" | sed 's/^/  /'
  fi
}

# gtest programs in two shards at once; each shard has a home folder of its own.
run_gtest() { # program
  local program="$1" name status=0
  name="$(basename "$program")"
  run_gtest_shards "$name" 2 "$work" timeout 1500 "$emulator" "$program" || status=$?
  if [ "$status" -eq 0 ]; then
    verdict ok "$name: $gtest_tests_ran tests passed under emulation"
  else
    verdict fail "$name under emulation (exit status $status)"
    grep -h -E '^\[  FAILED  \]|Failure|error' "$work/$name"-[01].log | head -n 40 | sed 's/^/  /'
  fi
}
run_gtest "$arm/tests/nn/korva_nn_tests"
run_gtest "$arm/tests/korva_tests"
run_gtest "$arm/tests/korva_concurrency_tests"
run_gtest "$arm/tools/art/korva-art-tests"
run_gtest "$arm/tools/guide-figures/korva-guide-figures-tests"
mkdir -p "$work/home-lv2"
check "korva_lv2_tests: the arm64 LV2 bundle in the arm64 lilv host" \
  env HOME="$work/home-lv2" timeout 1500 "$emulator" "$arm/tests/host/lv2/korva_lv2_tests" --gtest_brief=1
step_done "the unit and LV2 tests under emulation"

mkdir -p "$work/vst3-arm64" "$work/vst3-amd64" "$work/home-vst3"
check "the arm64 VST3 renders the check cases" \
  env HOME="$work/home-vst3" timeout 1500 "$emulator" build/arm64-check/korva_vst3_check render "$arm64_bundle" "$work/vst3-arm64"
check "the amd64 VST3 renders the check cases" \
  env HOME="$work/home-vst3" timeout 300 build/windows-check-linux/korva_vst3_check render "$amd64_bundle" "$work/vst3-amd64"
check "the arm64 VST3 renders match the amd64 ones within $tolerance" \
  build/windows-check-linux/korva_vst3_check compare "$work/vst3-arm64" "$work/vst3-amd64" "$tolerance"
sed -n 's/^largest difference over all cases: /VST3 renders, largest difference arm64 - amd64: /p' "$work/check-$((passed + failed - 1)).log"

# korva-render: 32-bit float output, so the comparison sees the processing, not a rounding.
largest=0
render_failures=0
for drive in 1 2 3 4 5 6; do
  for block in 32 333 2048; do
    name="demo-drive$drive-block$block"
    HOME="$work/home-render" "$emulator" "$arm/tools/render/korva-render" --demo --bits 32 --drivetype "$drive" \
      --block "$block" --predrive -24 --mix 80 "$work/$name-arm64.wav" >/dev/null 2>"$work/$name.err" || render_failures=$((render_failures + 1))
    HOME="$work/home-render" "$amd64_render" --demo --bits 32 --drivetype "$drive" \
      --block "$block" --predrive -24 --mix 80 "$work/$name-amd64.wav" >/dev/null 2>>"$work/$name.err" || render_failures=$((render_failures + 1))
    read -r difference level < <(python3 tests/arm64/largest-difference.py "$work/$name-arm64.wav" "$work/$name-amd64.wav" 2>>"$work/$name.err") || true
    if [ -z "$difference" ] || awk -v d="$difference" -v t="$tolerance" -v l="${level:-0}" 'BEGIN { exit !(d > t || l < 1e-3) }'; then
      render_failures=$((render_failures + 1))
      echo "  $name: largest difference ${difference:-none}, RMS ${level:-none}"
    fi
    largest="$(awk -v a="$largest" -v b="${difference:-0}" 'BEGIN { printf "%.3e", (b + 0 > a + 0 ? b : a) }')"
  done
done
if [ "$render_failures" -eq 0 ]; then
  verdict ok "korva-render arm64 matches amd64 within $tolerance (demo, six drive types, blocks 32, 333, 2048)"
else
  verdict fail "korva-render arm64 matches amd64 within $tolerance ($render_failures failures)"
fi
echo "korva-render, largest difference arm64 - amd64: $largest"
step_done "the renders compared"

package="$arm/korva_${version}_arm64.deb"
check "the package is for arm64" test "$(dpkg-deb -f "$package" Architecture)" = arm64
check "the package has version $version" test "$(dpkg-deb -f "$package" Version)" = "$version"
dpkg-deb -x "$package" "$work/unpacked"
for file in usr/lib/vst3/KORVA.vst3/Contents/aarch64-linux/KORVA.so usr/lib/lv2/KORVA.lv2/libKORVA.so \
            usr/lib/lv2/KORVA.lv2/manifest.ttl usr/lib/lv2/KORVA.lv2/dsp.ttl usr/bin/korva usr/bin/korva-render \
            usr/bin/korva-model usr/bin/korva-snapshot usr/share/man/man1/korva-render.1.gz usr/share/doc/korva/copyright; do
  check "the package holds /$file" test -s "$work/unpacked/$file"
done
check "the package's binaries are all arm64" bash -c '
  for binary in "$1"/usr/bin/* "$1"/usr/lib/vst3/KORVA.vst3/Contents/aarch64-linux/KORVA.so "$1"/usr/lib/lv2/KORVA.lv2/libKORVA.so; do
    file -b "$binary" | grep -q "ARM aarch64" || { echo "$binary: $(file -b "$binary")"; exit 1; }
  done' _ "$work/unpacked"
# The korva Python module is built for the build machine's own python3 only: the cross build
# has no arm64 Python to build it against or to import it with under emulation.
check "the package's layout is the amd64 package's, but for the architecture folder and the Python module" bash -c '
  amd64="$(ls build/release/korva_*_amd64.deb 2>/dev/null | head -n 1)"
  [ -n "$amd64" ] || { echo "no amd64 package to compare (scripts/package.sh)"; exit 1; }
  diff <(dpkg-deb -c "$amd64" | awk "{ print \$6 }" | grep -v "^\./usr/lib/python3/" | sed "s/x86_64-linux/ARCH/" | sort) \
       <(dpkg-deb -c "$1" | awk "{ print \$6 }" | sed "s/aarch64-linux/ARCH/" | sort)' _ "$package"
for tool in korva-render korva-model korva-snapshot; do
  check "$tool --version says $version under emulation" bash -c '"$1" "$2" --version | grep -F -q "$3"' _ "$emulator" "$work/unpacked/usr/bin/$tool" "$version"
done
step_done "the package check"

echo "arm64: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
