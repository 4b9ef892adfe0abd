#!/usr/bin/env bash
# The Windows VST3 under Wine, against the Linux VST3 of the test build: the check host
# (tests/windows) is built for both platforms from the same sources. Checks the effect's
# name and parameters, that audio through both builds matches, that a state saved by one
# build restores in the other, that the editor opens and closes ten times, and that no Wine
# run crashes or prints errors; then the installer (check-installer.sh). Needs
# scripts/build-windows.sh and the test build's VST3 (built here when missing). Ends with
# "wine: N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/common.sh

# Wine needs an X display for the editor, and JUCE's windows need one from the start.
if [ -z "${KORVA_WINE_DISPLAY:-}" ]; then
  KORVA_WINE_DISPLAY=1 exec bash scripts/run-with-display.sh bash "$0" "$@"
fi

tolerance=1e-4
work=build/wine-tests
rm -rf "$work"
mkdir -p "$work/windows" "$work/linux"

# The bundle as users get it: unpacked from the zip.
zip="$(ls build/windows/KORVA-*-windows-x64.zip 2>/dev/null | head -n 1 || true)"
if [ -z "$zip" ]; then
  echo "run-wine-tests: no Windows zip; run scripts/build-windows.sh first" >&2
  exit 1
fi
unzip -q "$zip" -d "$work/unpacked"
windows_bundle="$work/unpacked/KORVA.vst3"
linux_bundle="$(find build/test/plugin -type d -name KORVA.vst3 -path '*VST3*' 2>/dev/null | head -n 1 || true)"
if [ -z "$linux_bundle" ]; then
  cmake --preset test >/dev/null
  cmake --build --preset test -j "$KORVA_JOBS" --target korva_core_VST3
  linux_bundle="$(find build/test/plugin -type d -name KORVA.vst3 -path '*VST3*' | head -n 1)"
fi

# The check host, for Windows and for Linux.
cmake -S tests/windows -B build/windows-check -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/windows-check -j "$KORVA_JOBS" >/dev/null
cmake -S tests/windows -B build/windows-check-linux -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/windows-check-linux -j "$KORVA_JOBS" >/dev/null
windows_host=build/windows-check/korva_vst3_check.exe
linux_host=build/windows-check-linux/korva_vst3_check
step_done "the check hosts"

# A Wine prefix of our own, made once. No Mono or Gecko: nothing here needs them, and
# Wine would try to download them. Wine links the Windows user's Documents to the Unix
# home's, so Wine runs get a home of their own too: the plug-in's presets stay in build/.
export WINEPREFIX="$PWD/build/wine-prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wine_home="$PWD/build/wine-home"
mkdir -p "$wine_home/Documents"
if [ ! -e "$WINEPREFIX/.korva-ready" ]; then
  rm -rf "$WINEPREFIX"
  HOME="$wine_home" "$wine" wineboot --init >/dev/null 2>&1
  # A crash prints Wine's backtrace on standard error instead of waiting in a dialog.
  HOME="$wine_home" "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.korva-ready"
fi
trap 'wineserver -k 2>/dev/null || true' EXIT
# Every run starts as a first installation: no presets, no remembered editor size.
rm -rf "$wine_home/Documents/Vantrell" "$WINEPREFIX/drive_c/ProgramData/KORVA"
step_done "the Wine prefix"

passed=0
failed=0
tally() {
  local output="$1"
  cat "$output"
  passed=$((passed + $(grep -c '^PASS ' "$output" || true)))
  failed=$((failed + $(grep -c '^FAIL ' "$output" || true)))
}
verdict() {
  if [ "$1" = ok ]; then
    echo "PASS $2"; passed=$((passed + 1))
  else
    echo "FAIL $2"; failed=$((failed + 1))
  fi
}

# One run of the Windows host: it must exit cleanly and print nothing on standard error but
# the Wine lines that wine-errors.sh allows.
source tests/windows/wine-errors.sh
run_windows() {
  local name="$1"
  shift
  local status=0
  HOME="$wine_home" WINEDEBUG=-all,err+all timeout 300 "$wine" "$windows_host" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  tally "$work/$name.out"
  grep -v -E "$wine_own_errors" "$work/$name.err" >"$work/$name.unexpected" || true
  if [ "$status" -eq 0 ] && [ ! -s "$work/$name.unexpected" ]; then
    verdict ok "wine run '$name' exits cleanly with no error output"
  else
    verdict fail "wine run '$name' exits cleanly with no error output (exit status $status)"
    sed 's/^/  stderr: /' "$work/$name.unexpected" | head -n 40
  fi
}
run_linux() {
  local name="$1"
  shift
  local status=0
  timeout 300 "$linux_host" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  tally "$work/$name.out"
  [ "$status" -eq 0 ] || verdict fail "linux run '$name' (exit status $status)"
}

run_windows parameters parameters "$windows_bundle"

run_windows render render "$windows_bundle" "$work/windows"
HOME="$PWD/$work/linux-home" run_linux render render "$linux_bundle" "$work/linux"
run_linux compare compare "$work/windows" "$work/linux" "$tolerance"
step_done "the audio comparison"

run_windows save-state save-state "$windows_bundle" "$work/windows.state" a
HOME="$PWD/$work/linux-home" run_linux check-state check-state "$linux_bundle" "$work/windows.state" a
HOME="$PWD/$work/linux-home" run_linux save-state save-state "$linux_bundle" "$work/linux.state" b
run_windows check-state check-state "$windows_bundle" "$work/linux.state" b

run_windows editor editor "$windows_bundle" 10
step_done "the state and editor checks"

# The installer, in a fresh prefix of its own (tests/windows/check-installer.sh).
status=0
bash tests/windows/check-installer.sh "$windows_host" "$linux_host" "$work/linux" "$tolerance" \
  >"$work/installer.out" 2>"$work/installer.err" || status=$?
tally "$work/installer.out"
if [ "$status" -ne 0 ]; then
  verdict fail "the installer checks ran to the end (exit status $status)"
  sed 's/^/  stderr: /' "$work/installer.err" | tail -n 40
fi
step_done "the installer checks"

echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
