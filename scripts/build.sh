#!/usr/bin/env bash
# Builds the release plug-ins (VST3, LV2, Standalone), installs them into ~/.vst3 and
# ~/.lv2, and renders the built-in demo through the plug-in with korva-render.
set -euo pipefail
cd "$(dirname "$0")/.."

source scripts/common.sh

bash scripts/setup.sh build
cmake --preset release
cmake --build --preset release -j "$KORVA_JOBS"

demo_out="build/release/korva-demo.wav"
build/release/tools/render/korva-render --demo --predrive -26 --overwrite "$demo_out"
echo "Plug-ins installed in ~/.vst3 and ~/.lv2; demo written to $demo_out"
