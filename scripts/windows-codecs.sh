#!/usr/bin/env bash
# Static MinGW-w64 builds of libpng and libjpeg, made from Debian's own source packages
# (Debian's JUCE has no bundled codecs and Debian ships only zlib for MinGW). apt runs
# with a private configuration under build/windows-deps, so the machine's own apt set-up
# is untouched. The result is cached, keyed by the source versions and this recipe.
# Prints the install prefix (include/ and lib/) on standard output.
set -euo pipefail
recipe_file="$(realpath "$0")"
cd "$(dirname "$0")/.."
source scripts/common.sh

deps="$PWD/build/windows-deps"
apt_dir="$deps/apt"
toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"

# A deb-src line for every Debian archive the machine already uses for binaries (those of
# its own release), with the same keys.
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "")
          for (i = 1; i <= nsuites; i++)
            if (index(suites[i], codename) == 1)
              printf "deb-src %s%s %s %s\n", (key != "" ? "[signed-by=" key "] " : ""), uris, suites[i], comps
        types = uris = comps = key = ""; nsuites = 0
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        field = $1; sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
        if (field == "Types") types = $0
        else if (field == "URIs") uris = $0
        else if (field == "Components") comps = $0
        else if (field == "Signed-By") key = $0
        else if (field == "Suites") nsuites = split($0, suites, " ")
      }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    awk -v codename="$codename" '$1 == "deb" { line = $0; sub(/^deb /, "deb-src ", line);
      n = split(line, w, " "); for (i = 2; i <= n; i++) if (w[i] !~ /^\[/ && w[i] !~ /\]$/ && w[i] ~ /:\/\//) { if (index(w[i+1], codename) == 1) print line; break } }' "$f"
  done
} | sort -u > "$apt_dir/sources.list"

if [ ! -s "$apt_dir/sources.list" ]; then
  echo "windows-codecs: no Debian archive for $codename in the machine's apt sources" >&2
  exit 1
fi

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)

recipe="$(cat "$recipe_file" "$toolchain"; x86_64-w64-mingw32-gcc-posix -dumpfullversion)"
recipe_hash="$(printf '%s' "$recipe" | sha256sum | cut -c1-12)"

# The newest version of a source package that Debian's archive serves here (a suite's
# sources may be missing from the mirror), downloaded once into build/windows-deps/sources.
# Prints the unpacked source folder.
fetch_source() {
  local package="$1" versions=() sorted=() version v i inserted
  mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -u)
  for version in "${versions[@]}"; do
    inserted=0
    for i in "${!sorted[@]}"; do
      if dpkg --compare-versions "$version" gt "${sorted[$i]}"; then
        sorted=("${sorted[@]:0:$i}" "$version" "${sorted[@]:$i}")
        inserted=1
        break
      fi
    done
    [ $inserted -eq 1 ] || sorted+=("$version")
  done
  for version in "${sorted[@]}"; do
    v="${version#*:}"
    local folder="$deps/sources/${package}_$v"
    if [ ! -e "$folder/.complete" ]; then
      rm -rf "$folder"
      mkdir -p "$folder"
      if ! (cd "$folder" && apt-get "${apt_options[@]}" -qq source "$package=$version" >&2 2>/dev/null); then
        echo "windows-codecs: $package $version is not served here; trying an older version" >&2
        rm -rf "$folder"
        continue
      fi
      touch "$folder/.complete"
    fi
    find "$folder" -mindepth 1 -maxdepth 1 -type d | head -n 1
    return 0
  done
  echo "windows-codecs: no version of the source package $package could be fetched" >&2
  return 1
}

if ! apt-get "${apt_options[@]}" -qq update >&2; then
  # Offline: the newest build made by this recipe, if there is one.
  previous="$(ls -td "$deps"/*"$recipe_hash"/prefix 2>/dev/null | head -n 1 || true)"
  if [ -n "$previous" ] && [ -e "$previous/.complete" ]; then
    echo "windows-codecs: apt could not reach Debian's archive; using $previous" >&2
    echo "$previous"
    exit 0
  fi
  echo "windows-codecs: apt could not reach Debian's archive and nothing is cached" >&2
  exit 1
fi

png_src="$(fetch_source libpng1.6)"
jpeg_src="$(fetch_source libjpeg-turbo)"
key="$(basename "$(dirname "$png_src")")+$(basename "$(dirname "$jpeg_src")")+$recipe_hash"

work="$deps/$key"
prefix="$work/prefix"
if [ -e "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "windows-codecs: building $key" >&2
rm -rf "$work"
mkdir -p "$prefix"

mingw_sysroot=/usr/x86_64-w64-mingw32
cmake_common=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER_LAUNCHER=ccache
  -DCMAKE_INSTALL_PREFIX="$prefix"
)

cmake -S "$png_src" -B "$work/build-png" "${cmake_common[@]}" \
  -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_INCLUDE_DIR="$mingw_sysroot/include" -DZLIB_LIBRARY="$mingw_sysroot/lib/libz.a" >&2
cmake --build "$work/build-png" -j "$KORVA_JOBS" --target install >&2

cmake -S "$jpeg_src" -B "$work/build-jpeg" "${cmake_common[@]}" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >&2
cmake --build "$work/build-jpeg" -j "$KORVA_JOBS" --target install >&2

# JUCE defines JPEG_INTERNALS, so jpeglib.h pulls in the internal header too.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace of its own and needs `boolean` declared there,
# even though <windows.h> (through rpcndr.h) has already declared it globally.
jconfig="$prefix/include/jconfig.h"
if grep -q '__RPCNDR_H__' "$jconfig"; then
  awk '/^#ifndef __RPCNDR_H__/ { skip = 1; next } skip && /^#endif/ { skip = 0; next } { print }' \
    "$jconfig" > "$jconfig.new"
  mv "$jconfig.new" "$jconfig"
fi

# Their licences travel with the zip.
mkdir -p "$prefix/share/licences"
cp "$png_src/debian/copyright" "$prefix/share/licences/libpng.txt"
cp "$jpeg_src/debian/copyright" "$prefix/share/licences/libjpeg-turbo.txt"

touch "$prefix/.complete"
echo "$prefix"
