#!/usr/bin/env bash
# Takes the screenshots of the Virtual Memory Switch Manager in docs/, in
# English and Japanese.
# Usage: app/tools/vmsm-screenshots.sh <build>/bin
set -euo pipefail
bin=${1:?usage: vmsm-screenshots.sh <build>/bin}
exec "$(dirname "$0")/shots-in-both-languages.sh" "$bin/velmara-vmsm-shots"
