#!/usr/bin/env bash
# Cross-builds the Windows VST3 (64-bit) with MinGW-w64 and packs it into
# build/windows/KORVA-<version>-windows-x64.zip: the bundle in the standard layout,
# the licence, the notices of the code linked in and a short install note; and the same
# files into an installer, build/windows/KORVA-<version>-windows-x64-setup.exe (NSIS,
# packaging/windows-installer.nsi). The codecs are
# built once and cached (scripts/windows-codecs.sh); the compiler cache serves repeated builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

bash scripts/setup.sh ci
codecs="$(bash scripts/windows-codecs.sh)"
step_done "the codecs"

build=build/windows
multiarch="$(gcc -print-multiarch)"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DJUCE_DIR="/usr/lib/$multiarch/cmake/JUCE-7.0.5" \
  -DCMAKE_BUILD_TYPE=Release \
  -DKORVA_WINDOWS_CODECS="$codecs" \
  -DKORVA_BUILD_TESTS=OFF -DKORVA_BUILD_TOOLS=OFF -DKORVA_BUILD_BENCH=OFF \
  -DKORVA_HOST_TESTS=OFF -DKORVA_COPY_PLUGINS=OFF -DKORVA_PACKAGE=OFF >/dev/null
cmake --build "$build" -j "$KORVA_JOBS" --target korva_core_VST3
step_done "the cross build"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
bundle="$(find "$build" -type d -name KORVA.vst3 -path '*VST3*' | head -n 1)"
dll="$bundle/Contents/x86_64-win/KORVA.vst3"
if [ ! -f "$dll" ]; then
  echo "build-windows: the VST3 module is missing from $bundle" >&2
  exit 1
fi

# The module must stand alone on a user's machine: it may import system DLLs only.
imports="$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
unexpected="$(grep -v -E '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|imm32|ws2_32|wsock32|wininet|rpcrt4|dwmapi|d2d1|dwrite|dxgi|opengl32|msvcrt|uxtheme|setupapi|crypt32|bcrypt|api-ms-win-[a-z0-9-]+)\.dll$' <<<"$imports" || true)"
if [ -n "$unexpected" ]; then
  echo "build-windows: the module imports non-system DLLs:" $unexpected >&2
  exit 1
fi

stage="$build/zip"
zip_name="KORVA-$version-windows-x64.zip"
rm -rf "$stage" "$build"/KORVA-*-windows-x64.zip "$build"/KORVA-*-windows-x64-setup.exe
mkdir -p "$stage/KORVA.vst3/Contents/x86_64-win"
cp "$dll" "$stage/KORVA.vst3/Contents/x86_64-win/KORVA.vst3"
cp LICENSE "$stage/LICENSE"
# The DLL holds code of other projects, statically linked: their notices and licences.
mkdir -p "$stage/THIRD-PARTY"
cp packaging/copyright "$stage/THIRD-PARTY/KORVA-copyright.txt"
cp /usr/share/common-licenses/MPL-2.0 "$stage/THIRD-PARTY/MPL-2.0.txt"
cp /usr/share/common-licenses/Apache-2.0 "$stage/THIRD-PARTY/Apache-2.0.txt"
cp "$codecs"/share/licences/*.txt "$stage/THIRD-PARTY/"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/THIRD-PARTY/zlib.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/THIRD-PARTY/mingw-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$stage/THIRD-PARTY/gcc-runtime.txt"
sed "s/@VERSION@/$version/g" packaging/windows-install.txt | sed 's/$/\r/' > "$stage/INSTALL.txt"
(cd "$stage" && zip -q -r -X "../$zip_name" KORVA.vst3 LICENSE INSTALL.txt THIRD-PARTY)
step_done "the zip"

setup_name="KORVA-$version-windows-x64-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DOUTFILE="$PWD/$build/$setup_name" \
  packaging/windows-installer.nsi
step_done "the installer"
echo "build-windows: $build/$zip_name"
echo "build-windows: $build/$setup_name"
