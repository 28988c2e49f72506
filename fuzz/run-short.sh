#!/bin/sh
# Builds every libFuzzer target under fuzz/ with clang (address and undefined
# behaviour sanitizers) in its own build folder and runs each for a bounded
# time. Usage: fuzz/run-short.sh [seconds-per-target] [build-dir]
# Exit status is non-zero when a build fails or a target finds a crash.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-20}
build=${2:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-2}

# Older top-level files do not add the fuzz folder; the hook adds it then.
# Otherwise the setting is removed, so that a reused build folder forgets it.
extra="-UCMAKE_PROJECT_INCLUDE"
if ! grep -q 'add_subdirectory(fuzz)' "$root/CMakeLists.txt"; then
  extra="-DCMAKE_PROJECT_INCLUDE=$here/AddFuzzFolder.cmake"
fi
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DVELMARA_FUZZ=ON -DVELMARA_TESTS=OFF -DVELMARA_GUI=OFF -DVELMARA_CORE_ONLY=ON $extra >/dev/null
cmake --build "$build" -j"$jobs" --target velmara_fuzzers

status=0
for target in "$build"/bin/fuzz_*; do
  case "$target" in *.seeds) continue ;; esac
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  if [ -f "$target.seeds" ]; then
    for seed in $(tr ';' ' ' < "$target.seeds"); do
      [ -d "$seed" ] && find "$seed" -maxdepth 1 -type f -size -64k -exec cp {} "$corpus/" \;
    done
  fi
  echo "== $name: ${seconds}s"
  if ! (cd "$build" && "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" 2>"$build/$name.log"); then
    echo "!! $name failed; see $build/$name.log"
    tail -40 "$build/$name.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$build/$name.log" || true
  fi
done
exit $status
