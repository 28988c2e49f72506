#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Run as root on Debian 12. "run" adds the fonts the Japanese pack needs;
# "bench" adds the peer programs the benchmarks compare against; "shots"
# adds the virtual display used for screenshots.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev rapidjson-dev
  libcups2-dev libbluetooth-dev cups-daemon
  libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libopenjp2-7-dev libmng-dev
  qt6-base-dev qt6-tools-dev libgl-dev
  clang libclang-rt-14-dev
)
for extra in "$@"; do
  case "$extra" in
    run) packages+=(fonts-noto-cjk) ;;
    bench) packages+=(imagemagick netpbm python3-opencv libbenchmark-dev) ;;
    shots) packages+=(xvfb xauth fonts-noto-cjk) ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
