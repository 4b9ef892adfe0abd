#!/usr/bin/env bash
# Installs the Debian packages a command needs, in three layers, each holding the one before:
#   build  building the plug-ins, the tools and the korva Python module (scripts/build.sh)
#   test   + the test libraries, the Linux hosts the host-level tests drive, Xvfb, sox,
#          numpy, pytest and Dask for the korva module's tests
#          (scripts/test.sh, the quick suite)
#   ci     + clang for the sanitizers and fuzzers, the package tools, the Windows cross
#          toolchain, Wine and NSIS (the scripts that .ci/run calls after the quick suite)
# Usage: setup.sh LAYER [PACKAGE...]; the packages after the layer are installed with it
# (scripts/build-arm64.sh names its cross toolchain and :arm64 libraries so).
# Idempotent: packages already present are skipped, so a second run is quick.
set -euo pipefail

build_packages=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source juce-tools
  libeigen3-dev nlohmann-json3-dev
  libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libsndfile1-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
  libcurl4-openssl-dev libgl-dev
  lv2-dev
  fonts-open-sans
  python3-dev pybind11-dev
)
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev liblilv-dev sordi
  lilv-utils jalv gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad jackd2 sox ardour
  pipewire pipewire-bin wireplumber dbus
  xvfb xauth xdotool
  python3-pybind11 python3-numpy python3-pytest python3-distributed
)
ci_packages=(
  clang libclang-rt-14-dev
  dpkg-dev file help2man lintian
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 zip unzip nsis
)

layer="${1:-}"
case "$layer" in
  build) packages=("${build_packages[@]}") ;;
  test) packages=("${build_packages[@]}" "${test_packages[@]}") ;;
  ci) packages=("${build_packages[@]}" "${test_packages[@]}" "${ci_packages[@]}") ;;
  *)
    echo "usage: setup.sh build|test|ci [PACKAGE...]" >&2
    exit 2
    ;;
esac
shift
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
