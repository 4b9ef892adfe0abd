#!/usr/bin/env bash
# The built LV2 bundle in the Linux hosts Debian ships, driven as their users drive them:
# lv2apply renders a file with control values from its command line, GStreamer's lv2 element
# renders a pipeline with the values as element properties, and jalv's console takes values
# with -c and reports them back. Each render must equal korva-render's at the same settings
# after the first half second: a live host fades a new instance in (50 ms) and the
# compressor and the networks then need a moment to reach the same state.
# usage: run-hosts.sh LV2_FOLDER KORVA_RENDER
set -euo pipefail

lv2_folder="$(cd "$1" && pwd)"
render="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$(mktemp -d)"
jackd_pid=""
cleanup() {
  [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" LV2_PATH="$lv2_folder" GST_REGISTRY="$work/gst-registry.bin"
mkdir -p "$HOME"
cd "$work"

failures=0
passed=0
check() { # check WHAT COMMAND...
  local what="$1"
  shift
  if "$@" >"$work/last.log" 2>&1; then
    echo "ok: $what$(sed -n 's/^largest difference/: largest difference/p' "$work/last.log")"
    passed=$((passed + 1))
  else
    echo "FAILED: $what" >&2
    sed 's/^/  /' "$work/last.log" >&2
    failures=$((failures + 1))
  fi
}

# The largest difference between two files after the first half second, and a limit.
same_after_fade() { # same_after_fade REFERENCE OTHER
  local peak
  peak="$(sox -m "$1" -v -1 "$2" -n trim 0.5 stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')"
  echo "largest difference after 0.5 s: $peak"
  awk -v p="$peak" 'BEGIN { exit !(p != "" && p < 1e-4) }'
}

# Three seconds of two tones with a tremolo, and the settings every host gets.
sox -n -r 48000 -c 2 -b 32 -e float input.wav synth 3 sine 110 sine 165 tremolo 3 60 gain -14
"$render" --predrive -20 --mix 50 --drivetype 3 --postgain 2 input.wav reference.wav >/dev/null

lv2apply_render() {
  lv2apply -i input.wav -o lv2apply.wav -c predrive -20 -c mix 50 -c drivetype 3 -c postgain 2 urn:vantrell:korva
  same_after_fade reference.wav lv2apply.wav
}
check "lv2apply renders as korva-render does" lv2apply_render

# GStreamer starts every toggled port at false whatever its default: the host's bypass
# (enabled) and the power switch must be switched on as properties.
gstreamer_render() {
  gst-inspect-1.0 urn-vantrell-korva | grep -q "predrive"
  gst-launch-1.0 -q filesrc location=input.wav ! wavparse ! audioconvert \
    ! urn-vantrell-korva predrive=-20 mix=50 drivetype=3 postgain=2 enabled=true power=true \
    ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location=gstreamer.wav
  same_after_fade reference.wav gstreamer.wav
}
check "GStreamer's lv2 element renders as korva-render does" gstreamer_render

# jalv's console needs a JACK server: the dummy driver runs without a sound card.
jalv_controls() {
  jackd --no-realtime -n "korva-hosts-$$" -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  sleep 2
  (sleep 3; printf 'set postgain 2\ncontrols\n'; sleep 2) | JACK_DEFAULT_SERVER="korva-hosts-$$" timeout 20 \
    jalv -n korva -c mix=50 -c drivetype=3 -c predrive=-20 urn:vantrell:korva >jalv.log 2>&1 || true
  cat jalv.log
  for expected in "predrive = -20.000000" "mix = 50.000000" "drivetype = 3.000000" "postgain = 2.000000"; do
    grep -Eq "(^|> )$expected" jalv.log || { echo "jalv did not report $expected"; return 1; }
  done
}
check "jalv's console sets and reports the control values" jalv_controls

echo "linux hosts: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
