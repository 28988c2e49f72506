#!/usr/bin/env bash
# The committed manual page is the one its markdown source makes.
#   manual-current.sh <source folder>
set -euo pipefail
made=$(mktemp /tmp/velmara-cli-man.XXXXXX)
trap 'rm -f "$made"' EXIT
python3 "$1/scripts/man-from-markdown.py" "$1/docs/velmara-cli.md" "$made"
cmp -s "$made" "$1/docs/velmara-cli.1" || {
  echo "docs/velmara-cli.1 is not made from docs/velmara-cli.md: run scripts/man-from-markdown.py" >&2
  exit 1
}
