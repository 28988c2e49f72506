#!/usr/bin/env bash
# Builds the Windows programs with Debian's mingw-w64 into
# build/windows-cross/bin: velmara-cli.exe and the test programs of the
# core. The libraries for the target come from scripts/windows-deps.sh
# (which installs mingw-w64, Wine and what building them needs, and keeps
# them in a cache folder, so a second run takes seconds); with
# VELMARA_WINDOWS_PREFIX set, that prefix is used as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

prefix=${VELMARA_WINDOWS_PREFIX:-}
if [ -z "$prefix" ]; then
  prefix=$(bash scripts/windows-deps.sh | tail -n 1)
fi
if [ ! -d "$prefix" ]; then
  echo "build-windows: no library prefix ($prefix)" >&2
  exit 1
fi
export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-$(command -v ccache || true)}
export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}
cmake --preset windows-cross -DVELMARA_WINDOWS_PREFIX="$prefix" > /dev/null
cmake --build --preset windows-cross
echo "build-windows: built in $((SECONDS - started)) s: $(ls build/windows-cross/bin/*.exe | wc -l) programs," \
  "velmara-cli.exe $(stat -c %s build/windows-cross/bin/velmara-cli.exe) bytes" >&2
