#!/usr/bin/env bash
# Runs a screenshot program on a virtual display (xvfb-run) with a window
# manager (openbox), once in English and once with the Japanese pack, each
# with a private settings store; the program writes its pictures into docs/.
# Needs: xvfb, xauth, openbox, x11-utils, fonts-noto-cjk (scripts/install-deps.sh
# shots).
# Usage: app/tools/shots-in-both-languages.sh <screenshot program>
set -euo pipefail
program=${1:?usage: shots-in-both-languages.sh <screenshot program>}
[ -x "$program" ] || { echo "no program $program (build it first)" >&2; exit 2; }
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
tools=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/velmara-shots.XXXXXX)
trap 'rm -rf "$work"' EXIT

for lang in en ja; do
  locale=en_US.UTF-8
  [ "$lang" = ja ] && locale=ja_JP.UTF-8
  LANG=$locale QT_QPA_PLATFORM=xcb VELMARA_REGISTRY=$work/registry-$lang.db \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash -c 'source "$0" && run_with_window_manager "$@"' "$tools/window-manager.sh" "$program" "$docs" "$lang"
done
