#!/usr/bin/env bash
# Takes the screenshots of velmara-classic in docs/ on a virtual display
# (xvfb-run), once in English and once with the Japanese pack, each with a
# private settings store.
# Needs: xvfb, xauth, fonts-noto-cjk (scripts/install-deps.sh shots).
# Usage: classic/tools/screenshots.sh <build>/bin
set -euo pipefail
bin=$(cd "${1:?usage: screenshots.sh <build>/bin}" && pwd)
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
work=$(mktemp -d /tmp/velmara-classic-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT

for lang in en ja; do
  locale=en_US.UTF-8
  [ "$lang" = ja ] && locale=ja_JP.UTF-8
  LANG=$locale QT_QPA_PLATFORM=xcb VELMARA_REGISTRY=$work/registry-$lang.db \
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$bin/velmara-classic-shots" "$docs" "$lang"
done
