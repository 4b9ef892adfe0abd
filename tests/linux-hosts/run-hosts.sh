#!/usr/bin/env bash
# The built LV2 bundle in the Linux hosts Debian ships, driven as their users drive them:
# lv2apply renders a file with control values from its command line, GStreamer's lv2 element
# renders a pipeline with the values as element properties, jalv's console takes values
# with -c and reports them back, and Ardour (headless, through its Lua interpreter) shows,
# sets and recalls them with a session. Each render must equal korva-render's at the same settings
# after the first half second: a live host fades a new instance in (50 ms) and the
# compressor and the networks then need a moment to reach the same state.
# usage: run-hosts.sh LV2_FOLDER KORVA_RENDER
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
lv2_folder="$(cd "$1" && pwd)"
render="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
work="$(mktemp -d)"
jackd_pid=""
pipewire_pids=""
cleanup() {
  for pid in $jackd_pid $pipewire_pids; do kill "$pid" 2>/dev/null || true; done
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
    echo "ok: $what$(sed -n 's/^\(largest difference\|peak\)/: \1/p' "$work/last.log")"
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
  kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null || true
  cat jalv.log
  for expected in "predrive = -20.000000" "mix = 50.000000" "drivetype = 3.000000" "postgain = 2.000000"; do
    grep -Eq "(^|> )$expected" jalv.log || { echo "jalv did not report $expected"; return 1; }
  done
}
check "jalv's console sets and reports the control values" jalv_controls

# PipeWire's filter-chain leaves the plug-in's atom ports unconnected. A private daemon with
# a session manager (on a private D-Bus) plays the input through the chain and records its
# output: the daemon must survive, and the recording (which starts at an unknown offset)
# must reach the same peak as korva-render's.
pipewire_chain() {
  export XDG_RUNTIME_DIR="$work/pipewire" PIPEWIRE_RUNTIME_DIR="$work/pipewire"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  pipewire >"$work/pipewire.log" 2>&1 &
  pipewire_pids="$!"
  sleep 1
  dbus-run-session -- wireplumber >"$work/wireplumber.log" 2>&1 &
  pipewire_pids="$pipewire_pids $!"
  pipewire -c "$here/pipewire-chain.conf" >"$work/pipewire-chain.log" 2>&1 &
  local chain=$!
  pipewire_pids="$pipewire_pids $chain"
  sleep 3
  # The recording runs until the playback has ended (on a busy machine either may start
  # late), then a second more for the chain's last blocks; the timeouts only stop a hang.
  timeout 120 pw-record --target korva_output --rate 48000 --channels 2 --format f32 pipewire.wav &
  local recorder=$!
  sleep 1
  timeout 60 pw-cat --playback --target korva_input input.wav
  sleep 1
  kill -TERM "$recorder" 2>/dev/null || true
  wait "$recorder" || true
  kill -0 "$chain" || { echo "the filter-chain daemon died"; cat "$work/pipewire-chain.log"; return 1; }
  local expected got
  expected="$(sox reference.wav -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')"
  got="$(sox pipewire.wav -n stat 2>&1 | sed -n 's/^Maximum amplitude: *//p')"
  echo "peak: korva-render $expected, filter-chain $got"
  awk -v a="$expected" -v b="$got" 'BEGIN { d = a - b; exit !(b != "" && d < 1e-4 && d > -1e-4) }'
}
check "PipeWire's filter-chain runs the plug-in and survives" pipewire_chain

# Ardour, headless: its generic controls after inserting the plug-in, after setting them,
# and after the session is saved and opened again (tests/linux-hosts/ardour-session.lua).
ardour_session() {
  local status=0
  timeout 120 ardour7-lua "$here/ardour-session.lua" "$work/ardour-session" >"$work/ardour.log" 2>&1 || status=$?
  grep -E "^ardour:|rror" "$work/ardour.log" || true
  [ "$status" -eq 0 ] && grep -q "^ardour: ok" "$work/ardour.log"
}
check "Ardour shows, sets and recalls the control values" ardour_session

echo "linux hosts: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
