#!/usr/bin/env bash
# Builds the Debian package from the release build and checks it with lintian.
# Run as root on Debian 12; the package lands in build/release/.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
cmake --preset release > /dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB > /dev/null)
deb=$(ls -t build/release/velmara_*.deb | head -1)
echo "package: $deb"
# Errors fail it; warnings are printed.
lintian --fail-on error "$deb"
