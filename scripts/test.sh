#!/usr/bin/env bash
# Installs what is missing, checks the formatting and runs clang-tidy on the
# core, then builds and runs every test: the plain build (which also builds
# the benchmarks, each then run once on a small input),
# AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer for the
# layers below the windows, a short run of each fuzz target, and the Windows
# stage: the core, velmara-cli and their tests built with mingw-w64 and run
# under Wine against the printer simulator (scripts/windows-stage.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
# The benchmarks' peers, for their smoke run.
bash scripts/install-deps.sh bench
export QT_QPA_PLATFORM=offscreen

bash scripts/check-style.sh

run_preset() {
  echo "== $1 =="
  cmake --preset "$1" > /dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

run_preset debug
echo "== benchmarks, smoke run =="
bash scripts/bench-smoke.sh build/debug
run_preset asan-ubsan
run_preset tsan
if [ -x fuzz/run-short.sh ] || [ -f fuzz/run-short.sh ]; then
  echo "== fuzz =="
  bash fuzz/run-short.sh
fi
echo "== windows =="
bash scripts/windows-stage.sh
