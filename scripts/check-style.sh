#!/usr/bin/env bash
# Checks that every C++ source is formatted as .clang-format says, and runs
# clang-tidy with .clang-tidy over the core libraries (platform up to
# nvimage), using the compile commands of the debug preset. Exits non-zero
# on the first formatting difference or on any clang-tidy finding.
#   scripts/check-style.sh [format|tidy]   (both when no argument is given)
# STYLE_JOBS sets how many clang-tidy processes run at once (default: one per
# core).
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
jobs=${STYLE_JOBS:-$(nproc)}
core_folders=(platform foundation catalogue discovery port link settings nvimage)

# Tracked files when this is a git checkout, else every file outside build/.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "$@"
  else
    find . -path ./build -prune -o -type f -print | sed 's|^\./||' | while read -r f; do
      for p in "$@"; do
        # shellcheck disable=SC2053
        [[ $f == $p ]] && { echo "$f"; break; }
      done
    done
  fi
}

if [ "$what" = all ] || [ "$what" = format ]; then
  echo "== clang-format"
  start=$(date +%s)
  sources '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
  echo "clang-format: clean in $(($(date +%s) - start)) s"
fi

if [ "$what" = all ] || [ "$what" = tidy ]; then
  echo "== clang-tidy (core, $jobs at a time)"
  start=$(date +%s)
  # The compile commands come from configuring the debug preset; the one
  # header the core includes that is generated (the string-table ids) is
  # written first.
  cmake --preset debug >/dev/null
  cmake --build build/debug --target velmara_string_ids_header >/dev/null
  patterns=()
  for f in "${core_folders[@]}"; do patterns+=("$f/*.cpp"); done
  # The Windows backend is not in the Linux compile commands: the Windows
  # stage builds it, with -Wall -Wextra.
  core_sources() { sources "${patterns[@]}" | grep -v '^platform/win32/'; }
  count=$(core_sources | wc -l)
  # Each file's findings are printed together, once its run has ended.
  core_sources | xargs -P "$jobs" -n 1 sh -c \
    'out=$(clang-tidy -p build/debug --quiet "$1" 2>&1) || { printf "%s\n" "$out" | grep -v "generated\.$"; exit 1; }' tidy
  echo "clang-tidy: $count files clean in $(($(date +%s) - start)) s"
fi
