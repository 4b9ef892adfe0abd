#!/usr/bin/env bash
# Counts the arm64 instructions that the plug-in's processing costs per stereo frame, under
# qemu's user-mode emulator (whose timings mean nothing, but whose instruction stream is the
# real one): korva-render from scripts/build-arm64.sh renders the same noise twice, 2 s and
# 4 s long, and the difference of the two counts is the processing of 2 s, free of start-up
# and file work. The same is done for amd64 with callgrind, for comparison.
# usage: bench/arm64-instructions.sh [DRIVE_TYPE [BLOCK]]
set -euo pipefail
cd "$(dirname "$0")/.."

drive="${1:-6}"
block="${2:-512}"
rate=48000
arm_render=build/arm64/tools/render/korva-render
amd_render=build/test/tools/render/korva-render
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for seconds in 2 4; do
  sox -n -r "$rate" -c 2 -b 32 -e floating-point "$work/noise-$seconds.wav" synth "$seconds" pinknoise vol 0.18
done

# Each translated block's instruction count (in_asm), times its executions (exec, unchained).
count_arm64() { # input
  local log="$work/qemu.log"
  mkfifo "$log"
  awk '
    /^IN:/ { reading = 1; first = ""; n = 0; next }
    reading && /^0x[0-9a-f]+:/ { if (first == "") { first = substr($1, 3); sub(/:$/, "", first) } n++; next }
    reading && /^$/ { if (first != "") size[first] = n; reading = 0; next }
    /^Trace / { split($0, f, "/"); pc = f[2]; sub(/^0+/, "", pc); total += size[pc] }
    END { printf "%.0f\n", total }' <"$log" >"$work/count" &
  HOME="$work" qemu-aarch64-static -d in_asm,exec,nochain -D "$log" "$arm_render" --overwrite --bits 32 \
    --drivetype "$drive" --block "$block" "$1" "$work/out.wav" >/dev/null
  wait
  rm -f "$log"
  cat "$work/count"
}
count_amd64() { # input
  HOME="$work" valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$amd_render" --overwrite --bits 32 \
    --drivetype "$drive" --block "$block" "$1" "$work/out.wav" >/dev/null 2>"$work/valgrind.log"
  sed -n 's/^summary: //p' "$work/callgrind.out"
}

frames=$((2 * rate))
arm_short="$(count_arm64 "$work/noise-2.wav")"
arm_long="$(count_arm64 "$work/noise-4.wav")"
amd_short="$(count_amd64 "$work/noise-2.wav")"
amd_long="$(count_amd64 "$work/noise-4.wav")"
awk -v as="$arm_short" -v al="$arm_long" -v xs="$amd_short" -v xl="$amd_long" -v n="$frames" -v d="$drive" -v b="$block" 'BEGIN {
  printf "drive type %d, block %d: arm64 %.0f instructions per stereo frame, amd64 %.0f\n", d, b, (al - as) / n, (xl - xs) / n
}'
