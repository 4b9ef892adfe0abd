#!/usr/bin/env bash
# korva-render --jobs: a batch of 16 stereo files of 20 s (pink noise, 48 kHz, 24-bit, made
# with sox) rendered with --jobs 1 and with --jobs N, each three times: wall time, peak
# resident memory, and whether every output is byte for byte the same. On a tmpfs folder
# (the default, /dev/shm) the disk does not enter the figures.
#   bash bench/render-jobs.sh [KORVA_RENDER] [N] [FOLDER]
set -euo pipefail
render="${1:-build/test/tools/render/korva-render}"
jobs="${2:-2}"
folder="${3:-/dev/shm/korva-render-jobs}"
render="$(realpath "$render")"
mkdir -p "$folder"
cd "$folder"
for i in $(seq -w 1 16); do
  [ -f "in$i.wav" ] || sox -n -r 48000 -c 2 -b 24 "in$i.wav" synth 20 pinknoise vol 0.3
done
for run in 1 2 3; do
  for n in 1 "$jobs"; do
    rm -rf "out$n"
    /usr/bin/time -f "--jobs $n: %e s wall, %U s user, %M KB peak resident" "$render" --out-dir "out$n" --jobs "$n" in*.wav >/dev/null
  done
done
same=0
for f in out1/*.wav; do cmp -s "$f" "out$jobs/${f##*/}" && same=$((same + 1)); done
echo "outputs byte for byte the same: $same of 16"
