#!/usr/bin/env bash
# A session of many instances, KORVA as LV2 and VST3 beside Debian's compressors as LV2, at
# 1, 16 and 64 instances with 128-sample blocks: the median of RUNS fresh processes for each
# figure. Needs a `test` build (the benchmarks and the bundles) and, for the peers,
# x42-plugins, lsp-plugins-lv2 and calf-plugins; a peer that is not installed is skipped.
#
#   bench/instances-session.sh [BUILD_DIR] [RUNS] [SECONDS]     (build/test, 3 runs, 4 s)
#
# The peers run with the settings that make each compress noise at -18 dBFS (the thresholds
# about -30 dB), as the shared lv2bench's peers.sh sets them.
set -euo pipefail
build=${1:-build/test}
runs=${2:-3}
seconds=${3:-4}

lv2_bench=$build/bench/korva-instances-lv2
vst3_bench=$build/bench/korva-instances-vst3_artefacts/RelWithDebInfo/korva-instances-vst3

# The plug-ins as a host finds them installed: copies, not the files the linker just wrote.
# The kernel maps a fresh link output's code into a process in larger pieces, which showed
# as up to 900 KiB more resident memory for the first instance.
installed=$(cd "$(mktemp -d "$build/instances-session.XXXXXX")" && pwd)
trap 'rm -rf "$installed"' EXIT
cp -r "$build/plugin/korva_core_artefacts/RelWithDebInfo/LV2" "$build/plugin/korva_core_artefacts/RelWithDebInfo/VST3" "$installed/"
cp "$build/bench/korva-instances" "$installed/"
direct_bench=$installed/korva-instances
lv2_folder=$installed/LV2
vst3_bundle=$installed/VST3/KORVA.vst3

# label|command (the instance count follows)
plugins=(
  "KORVA processor, direct|$direct_bench --seconds $seconds --instances"
  "KORVA LV2|env LV2_PATH=$lv2_folder $lv2_bench urn:vantrell:korva --seconds $seconds --instances"
  "KORVA VST3|$vst3_bench $vst3_bundle --seconds $seconds --instances"
  "x42 dynamics compressor|$lv2_bench http://gareus.org/oss/lv2/darc#stereo,Ratio=0.5 --seconds $seconds --instances"
  "LSP Compressor Stereo|$lv2_bench http://lsp-plug.in/plugins/lv2/compressor_stereo,al=0.0316 --seconds $seconds --instances"
  "Calf Compressor|$lv2_bench http://calf.sourceforge.net/plugins/Compressor,threshold=0.0316,ratio=4 --seconds $seconds --instances"
)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# figure NAME OUTPUT: the number on the line that starts with NAME.
figure() { grep -m1 "^$1" <<< "$2" | sed -E 's/^[^:]*: *([0-9.]+).*/\1/'; }

printf '| plug-in | instances | first instance, ms | further, ms each | resident KiB per instance | ns CPU per stereo frame per instance | vs one alone |\n'
printf '|---|---|---|---|---|---|---|\n'

for entry in "${plugins[@]}"; do
  label=${entry%%|*}
  command=${entry#*|}
  alone=""

  for instances in 1 16 64; do
    first=() further=() resident=() cost=()

    for ((run = 0; run < runs; ++run)); do
      output=$($command "$instances" 2>/dev/null) || output=""
      [[ -n $output ]] || continue
      first+=("$(figure 'first instance' "$output")")
      further+=("$(figure 'further instances' "$output")")
      resident+=("$(figure 'resident memory' "$output")")
      cost+=("$(figure 'processing' "$output")")
    done

    if [[ ${#first[@]} -eq 0 ]]; then
      printf '| %s | %d | not available | | | | |\n' "$label" "$instances"
      continue
    fi

    m_cost=$(printf '%s\n' "${cost[@]}" | median)
    [[ -n $alone ]] || alone=$m_cost
    printf '| %s | %d | %.2f | %.3f | %.0f | %.1f | %.2fx |\n' "$label" "$instances" \
      "$(printf '%s\n' "${first[@]}" | median)" "$(printf '%s\n' "${further[@]}" | median)" \
      "$(printf '%s\n' "${resident[@]}" | median)" "$m_cost" "$(awk -v a="$m_cost" -v b="$alone" 'BEGIN { print a / b }')"
  done
done
