#!/usr/bin/env bash
# Takes the screenshots of velmara-classic in docs/, in English and Japanese.
# Usage: classic/tools/screenshots.sh <build>/bin
set -euo pipefail
bin=${1:?usage: screenshots.sh <build>/bin}
exec "$(dirname "$0")/../../app/tools/shots-in-both-languages.sh" "$bin/velmara-classic-shots"
