#!/usr/bin/env bash
# Cross-builds KORVA for 64-bit ARM Linux (arm64: Raspberry Pi 4/5, ARM laptops) with
# Debian's cross toolchain and :arm64 libraries, in build/arm64: the VST3, LV2 and
# Standalone, the command-line tools and the test programs (which
# tests/arm64/run-emulated-tests.sh runs under qemu). Packs build/arm64/korva_<version>_arm64.deb
# (the amd64 package's layout, checked by lintian) and build/arm64/KORVA-<version>-linux-arm64.tar.gz
# (the two bundles, for other distributions).
#
# It is the only script that adds the arm64 architecture to apt and installs the cross
# toolchain, the :arm64 libraries and qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

cross_packages=(
  crossbuild-essential-arm64 qemu-user-static
  libfreetype-dev:arm64 libfontconfig1-dev:arm64 libasound2-dev:arm64 libjack-jackd2-dev:arm64
  libx11-dev:arm64 libxcomposite-dev:arm64 libxcursor-dev:arm64 libxext-dev:arm64
  libxinerama-dev:arm64 libxrandr-dev:arm64 libxrender-dev:arm64
  libcurl4-openssl-dev:arm64 libgl-dev:arm64
  libpng-dev:arm64 libjpeg-dev:arm64 libflac-dev:arm64 libvorbis-dev:arm64 libogg-dev:arm64
  zlib1g-dev:arm64 libsndfile1-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 liblilv-dev:arm64
)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO dpkg --add-architecture arm64
fi
bash scripts/setup.sh ci "${cross_packages[@]}"
step_done "the cross toolchain and the arm64 libraries"

build=build/arm64
multiarch="$(gcc -print-multiarch)"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/linux-aarch64.cmake" \
  -DJUCE_DIR="/usr/lib/$multiarch/cmake/JUCE-7.0.5" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVA_BUILD_TESTS=ON -DKORVA_BUILD_TOOLS=ON -DKORVA_BUILD_BENCH=OFF \
  -DKORVA_HOST_TESTS=OFF -DKORVA_LV2_HOST_TESTS=ON \
  -DKORVA_COPY_PLUGINS=OFF -DKORVA_PACKAGE=ON >/dev/null
cmake --build "$build" -j "$KORVA_JOBS"
step_done "the cross build"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
rm -f "$build"/korva_*.deb
# dpkg-shlibdeps reads the :arm64 libraries' dependency information for the target's name.
(cd "$build" && DEB_HOST_ARCH=arm64 DEB_HOST_GNU_TYPE=aarch64-linux-gnu DEB_HOST_MULTIARCH=aarch64-linux-gnu \
  cpack -G DEB >/dev/null)
package="$build/korva_${version}_arm64.deb"
if [ ! -f "$package" ]; then
  echo "build-arm64: no package at $package:" "$build"/korva_*.deb >&2
  exit 1
fi
lintian --fail-on error,warning "$package"
step_done "the package and lintian"

artefacts="$build/plugin/korva_core_artefacts/RelWithDebInfo"
stage="$build/tarball/KORVA-$version-linux-arm64"
rm -rf "$build/tarball" "$build"/KORVA-*-linux-arm64.tar.gz
mkdir -p "$stage"
cp -r "$artefacts/VST3/KORVA.vst3" "$artefacts/LV2/KORVA.lv2" "$stage/"
cp LICENSE packaging/copyright "$stage/"
find "$stage" -name '*.so' -exec aarch64-linux-gnu-strip --strip-unneeded {} +
tar -C "$build/tarball" --owner=0 --group=0 --sort=name -czf "$build/KORVA-$version-linux-arm64.tar.gz" "KORVA-$version-linux-arm64"
step_done "the tarball"
echo "build-arm64: $package"
echo "build-arm64: $build/KORVA-$version-linux-arm64.tar.gz"
