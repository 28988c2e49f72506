#!/usr/bin/env bash
# Runs every benchmark once on a small input, so that a benchmark that no
# longer runs is seen at once. Checks that each exits 0 and prints its
# figure lines; no figure is judged (timings belong to a release build on
# a quiet machine: cmake --preset bench).
#   scripts/bench-smoke.sh <build folder with VELMARA_BENCH=ON>
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:?usage: bench-smoke.sh <build folder>}/bin"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
ran=0

# run NAME COMMAND...: runs it, shows what it printed, stops on failure.
run() {
  local name=$1
  shift
  echo "-- $name: $*"
  if ! "$@" > "$out/$name.txt" 2>&1; then
    cat "$out/$name.txt"
    echo "bench smoke: $name failed" >&2
    exit 1
  fi
  cat "$out/$name.txt"
  ran=$((ran + 1))
}
# expect NAME TEXT...: each TEXT starts a line of what NAME printed.
expect() {
  local name=$1
  shift
  for line in "$@"; do
    grep -q "^$line" "$out/$name.txt" || { echo "bench smoke: $name printed no line starting '$line'" >&2; exit 1; }
  done
}

run nvimage python3 bench/nvimage/run_bench.py "$bin/nvimage_bench" "$out/nvimage" --smoke
expect nvimage "time vs ImageMagick" "  where the time goes .* same command as decoded whole: yes" "limit: plain scalar Floyd-Steinberg loop .* same bits as ours: yes" \
  "Floyd-Steinberg vs the limit" "Stevenson-Arce vs our Floyd-Steinberg" "BinarizeAdaptive" "832 x 100 " \
  "j2k 32768 x 2048 black, whole .* read as 576 x 36" "j2k 32768 x 2048 packets missing .* refused"
run port "$bin/port_bench" --smoke
expect port "latency pty" "latency tcp" "write pty" "write tcp" "idle" "close tcp"
run runs "$bin/runs_bench" --smoke
expect runs "read  *pty .* ratio" "write  *pty" "factory  *pty" "nv-keys  *pty" "nv-download  *pty" \
  "read  *tcp" "write  *tcp" "factory  *tcp" "nv-keys  *tcp" "nv-download  *tcp" "    stored on the printer: 10 11 12"
run cli "$bin/cli_fleet_bench" --smoke
expect cli "one printer" "fleet   5 x8 .* exit 0, printers set 5 of 5" "fleet ratio"
run ansible python3 bench/ansible/fleet_bench.py "$bin" --smoke
expect ansible "fleet   3 hosts, forks 8 .* exit 0, printers changed 3 of 3;" "one host x 3 .* printers changed 3 of 3;" \
  "fleet ratio"
if [ -x "$bin/nvpreview_bench" ] && [ -x "$bin/startup_bench" ]; then
  run nvpreview env QT_QPA_PLATFORM=offscreen "$bin/nvpreview_bench" 3 400 300
  expect nvpreview "first paint" "slider step, picture kept" "render with a fresh decode"
  run startup "$bin/startup_bench" 1
  expect startup "English .* ms wall" "Japanese pack .* pack loaded: yes" "  shown and painted"
else
  echo "-- nvpreview, startup: skipped, the build has no windows (VELMARA_GUI off)"
fi
echo "bench smoke: all $ran benchmarks ran"
