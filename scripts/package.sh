#!/usr/bin/env bash
# Builds the Debian package from the release build (the plug-ins, the Standalone as
# `korva`, the command-line tools with their manual pages, the documentation) and checks it
# with lintian. The package lands in build/release/korva_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh

bash scripts/setup.sh ci
cmake --preset release
cmake --build --preset release -j "$KORVA_JOBS"

rm -f build/release/korva_*.deb
(cd build/release && cpack -G DEB >/dev/null)
package="$(ls build/release/korva_*.deb)"

# Any error or warning fails the build.
lintian --fail-on error,warning "$package"
echo "package: $package"
