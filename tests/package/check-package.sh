#!/usr/bin/env bash
# Checks a built Debian package as a user's machine would see it: unpacks it into a
# temporary root, checks the layout and the control fields, runs the unpacked korva-render,
# and loads the unpacked VST3 and LV2 bundles through the host-level tests.
# usage: check-package.sh PACKAGE.deb HOST_TEST_PROGRAM VERSION [LV2_TEST_PROGRAM]
set -euo pipefail

package="$1"
host_tests="$2"
version="$3"
lv2_tests="${4:-}"
here="$(cd "$(dirname "$0")" && pwd)"

root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root/unpacked"
unpacked="$root/unpacked"

passed=0
failed=0
check() { # description, then the command that must succeed
  local description="$1"
  shift
  if "$@" >"$root/last.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $description" >&2
    tail -n 30 "$root/last.log" >&2
  fi
}

expected_files=(
  usr/lib/vst3/KORVA.vst3/Contents/x86_64-linux/KORVA.so
  usr/lib/lv2/KORVA.lv2/libKORVA.so
  usr/lib/lv2/KORVA.lv2/manifest.ttl
  usr/lib/lv2/KORVA.lv2/dsp.ttl
  usr/bin/korva
  usr/bin/korva-render
  usr/bin/korva-model
  usr/bin/korva-snapshot
  usr/share/applications/korva.desktop
  usr/share/icons/hicolor/256x256/apps/korva.png
  usr/share/man/man1/korva.1.gz
  usr/share/man/man1/korva-render.1.gz
  usr/share/man/man1/korva-model.1.gz
  usr/share/man/man1/korva-snapshot.1.gz
  usr/share/doc/korva/copyright
  usr/share/doc/korva/changelog.gz
  usr/share/doc/korva/README.md
  usr/share/doc/korva/CHANGELOG.md
  usr/share/doc/korva/docs/guide.md
  usr/share/doc/korva/docs/guide/editor-controls.png
  usr/share/doc/korva/docs/guide/drive-type-6.png
  usr/lib/python3/dist-packages/korva/__init__.py
  usr/lib/python3/dist-packages/korva/__init__.pyi
  usr/lib/python3/dist-packages/korva/dask.py
)
for file in "${expected_files[@]}"; do
  check "the package holds /$file" test -s "$unpacked/$file"
done
check "every program in /usr/bin is executable" \
  bash -c 'for p in "$1"/usr/bin/*; do test -x "$p" || exit 1; done' _ "$unpacked"
check "nothing is installed outside /usr" \
  bash -c 'test "$(ls "$1")" = usr' _ "$unpacked"

# A host loads every shared library a plug-in needs, once per process; the plug-ins read no
# audio files, so the audio codecs (which korva-render writes FLAC with) must not be among them.
for plugin in usr/lib/vst3/KORVA.vst3/Contents/x86_64-linux/KORVA.so usr/lib/lv2/KORVA.lv2/libKORVA.so; do
  check "/$plugin needs no audio codec library" \
    bash -c 'needed=$(readelf -d "$1" | grep NEEDED) && grep -q "libc.so" <<<"$needed" && ! grep -qiE "flac|vorbis|ogg|sndfile" <<<"$needed"' \
    _ "$unpacked/$plugin"
done

field() { dpkg-deb -f "$package" "$1"; }
check "the package's version is the project's ($version)" test "$(field Version)" = "$version"
check "Depends names the C library and the C++ runtime" \
  bash -c 'grep -q "libc6" <<<"$1" && grep -q "libstdc++6" <<<"$1"' _ "$(field Depends)"
check "Depends names the libraries the Standalone links (ALSA, FreeType)" \
  bash -c 'grep -q "libasound2" <<<"$1" && grep -q "libfreetype6" <<<"$1"' _ "$(field Depends)"
check "Depends names the library korva-render reads audio files with (libsndfile)" \
  bash -c 'grep -q "libsndfile1" <<<"$1"' _ "$(field Depends)"
check "Depends names the python3 and numpy the korva module is built for" \
  bash -c 'grep -q "python3 (>= 3" <<<"$1" && grep -q "python3 (<< 3" <<<"$1" && grep -q "python3-numpy" <<<"$1"' _ "$(field Depends)"

for tool in korva-render korva-model korva-snapshot; do
  check "$tool --version reports $version" \
    bash -c 'test "$("$1" --version)" = "$2 $3"' _ "$unpacked/usr/bin/$tool" "$tool" "$version"
done

# The unpacked renderer runs the plug-in's own code: the demo must come out as real audio.
mkdir -p "$root/home"
check "the unpacked korva-render renders the demo" \
  env HOME="$root/home" "$unpacked/usr/bin/korva-render" --demo "$root/demo.wav"
check "the demo is eight seconds of 24-bit stereo at 48 kHz" \
  bash -c 'test "$(stat -c %s "$1")" -gt $((8 * 48000 * 2 * 3))' _ "$root/demo.wav"
for seed in opus-stereo.opus layer3-stereo.mp3 pcm16-stereo.flac; do
  check "the unpacked korva-render reads $seed" \
    env HOME="$root/home" "$unpacked/usr/bin/korva-render" "$here/../../fuzz/corpus/audio/$seed" "$root/$seed.wav"
done

# Debian's python3 finds the module where the package puts it, and runs the plug-in's code.
check "Debian's python3 imports the unpacked korva module and processes audio with it" \
  env HOME="$root/home" PYTHONPATH="$unpacked/usr/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import sys, numpy, korva; assert korva.__version__ == sys.argv[1]; out = korva.Korva(drive_type=3)(numpy.full((2, 4800), 0.1, numpy.float32), 48000); assert out.shape == (2, 4800) and numpy.abs(out).max() > 0.01' "$version"

# The host-level tests load the unpacked bundles instead of the build's. The power test is
# left out: its real-time guard allows the wrappers' own locks by their callers' symbols,
# which a stripped binary no longer has (the build's bundles pass it in CTest).
check "hosts load the unpacked VST3 and LV2 bundles" \
  env HOME="$root/home" \
      KORVA_TEST_VST3_BUNDLE="$unpacked/usr/lib/vst3/KORVA.vst3" \
      KORVA_TEST_LV2_BUNDLE="$unpacked/usr/lib/lv2/KORVA.lv2" \
      bash "$here/../../scripts/run-with-display.sh" "$host_tests" "--gtest_filter=*/HostedPlugin.*:-*/HostedPlugin.PowerOff*"

# The unpacked LV2 describes itself, runs and keeps its control ports and state in
# agreement in a generic host. The tests that guard run() against locks (the control ports',
# and the one of changing run lengths) are left out for the reason above.
if [ -n "$lv2_tests" ]; then
  check "a generic LV2 host reads, runs and restores the unpacked bundle" \
    env HOME="$root/home" KORVA_TEST_LV2_BUNDLE="$unpacked/usr/lib/lv2/KORVA.lv2" \
        bash "$here/../../scripts/run-with-display.sh" "$lv2_tests" "--gtest_filter=-*WithoutAllocating*:Lv2VaryingRuns.*"
fi

echo "package: $passed passed, $failed failed"
test "$failed" -eq 0
