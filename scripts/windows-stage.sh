#!/usr/bin/env bash
# The test command's Windows stage: builds the core, velmara-cli and the core
# test programs for Windows (scripts/build-windows.sh), then runs them under
# wine64 in a private Wine prefix against two Linux printer simulators, one
# on a pseudo-terminal linked as the prefix's COM7, one on loopback TCP:
# every Windows test program through ctest, then velmara-cli.exe identify,
# settings read and apply (twice: the second changes nothing), and nv download over both links, checked against
# the simulators' command logs and NV images. Needs the Linux simulator of
# the debug build (built here when missing). Prints the time of each part.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$SECONDS

bash scripts/build-windows.sh
built=$SECONDS
if [ ! -x build/debug/bin/velmara-printer-sim ]; then
  cmake --preset debug > /dev/null
  cmake --build --preset debug --target velmara-printer-sim
fi

wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all DISPLAY= WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d "${TMPDIR:-/tmp}/velmara-windows.XXXXXX")
export WINEPREFIX=$work/prefix
sims=()
cleanup() {
  for pid in "${sims[@]}"; do kill "$pid" 2> /dev/null || true; done
  "$wineserver" -k 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh prefix takes Wine a while to make: one is made once per Wine
# version and copied for each run.
template=${VELMARA_CACHE_DIR:-/var/cache/velmara}/wine-prefix-$(dpkg-query -W -f '${Version}' wine64 2> /dev/null || echo any)
if [ ! -f "$template/system.reg" ]; then
  echo "windows-stage: making the Wine prefix template $template" >&2
  rm -rf "$template.new"
  mkdir -p "$(dirname "$template")"
  WINEPREFIX=$template.new "$wine64" wineboot -i > /dev/null 2>&1 || true
  WINEPREFIX=$template.new "$wineserver" -w
  [ -f "$template.new/system.reg" ] || { echo "windows-stage: wineboot made no prefix" >&2; exit 1; }
  rm -rf "$template"
  mv "$template.new" "$template"
fi
cp -a "$template" "$WINEPREFIX"
# One Wine server for the whole stage, so that each program starts at once;
# the services the first program starts outlive it and would keep its
# output pipe open (ctest would wait on it), so a first program with no
# output starts them.
"$wineserver" -p > /dev/null 2>&1
"$wine64" cmd /c exit > /dev/null 2>&1 < /dev/null
prefixed=$SECONDS

# The simulators: COM7 through the prefix's dosdevices link, and TCP.
sim=$root/build/debug/bin/velmara-printer-sim
mkdir -p "$work/com-pbm" "$work/tcp-pbm"
start_sim() {  # name, flags...
  local name=$1
  shift
  "$sim" --model MX-Elm --log "$work/$name.log" --pbm-dir "$work/$name-pbm" "$@" > "$work/$name.out" 2>&1 &
  sims+=("$!")
  for _ in $(seq 100); do
    grep -q "^\(link\|tcp\) " "$work/$name.out" && return 0
    sleep 0.05
  done
  echo "windows-stage: the $name simulator did not start" >&2
  cat "$work/$name.out" >&2
  exit 1
}
start_sim com --link "$WINEPREFIX/dosdevices:7"
start_sim tcp --tcp 0
tcp_port=$(sed -n 's/^tcp 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/tcp.out")
winpath() { echo "Z:${1//\//\\}"; }
export VELMARA_WIN_SIM_COM=COM7
export VELMARA_WIN_SIM_COM_LOG=$(winpath "$work/com.log") VELMARA_WIN_SIM_COM_PBM=$(winpath "$work/com-pbm")
export VELMARA_WIN_SIM_TCP=$tcp_port
export VELMARA_WIN_SIM_TCP_LOG=$(winpath "$work/tcp.log") VELMARA_WIN_SIM_TCP_PBM=$(winpath "$work/tcp-pbm")

echo "== windows: test programs under Wine =="
ctest --preset windows-cross
tested=$SECONDS

echo "== windows: velmara-cli.exe against the simulators =="
cli() { "$wine64" build/windows-cross/bin/velmara-cli.exe "$@"; }
printf 'P5\n16 2\n255\n' > "$work/logo.pgm"
head -c 8 /dev/zero >> "$work/logo.pgm"
head -c 8 /dev/zero | tr '\0' '\377' >> "$work/logo.pgm"
head -c 16 /dev/zero >> "$work/logo.pgm"
identify_ok() { cli "$@" identify > "$work/identify.out" && grep -q 'MX-Elm' "$work/identify.out"; }
# settings apply of the link's profile; the last line of its output says
# whether anything changed.
applies() {  # link, changed|unchanged, target...
  local link=$1 wanted=$2
  shift 2
  cli "$@" settings apply "$(winpath "$work/$link.json")" > "$work/apply.out" &&
    [ "$(tail -n 1 "$work/apply.out" | tr -d '\r')" = "$wanted" ]
}
failures=0
check() {  # description, command...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
for link in com tcp; do
  if [ "$link" = com ]; then target=(--port COM7); else target=(--tcp "127.0.0.1:$tcp_port"); fi
  check "$link identify" identify_ok "${target[@]}"
  check "$link settings read" cli "${target[@]}" settings read -o "$(winpath "$work/$link.json")"
  check "$link profile written" test -s "$work/$link.json"
  density=130%
  grep -q '"density": *"130%"' "$work/$link.json" && density=110%
  sed -i "s/\"density\": *\"[^\"]*\"/\"density\": \"$density\"/" "$work/$link.json"
  before=$(wc -l < "$work/$link.log")
  check "$link settings apply" applies "$link" changed "${target[@]}"
  check "$link density reached the printer" bash -c "tail -n +$((before + 1)) '$work/$link.log' | grep -q 'write sw='"
  before=$(wc -l < "$work/$link.log")
  check "$link settings apply again" applies "$link" unchanged "${target[@]}"
  check "$link nothing written again" bash -c "! tail -n +$((before + 1)) '$work/$link.log' | grep -q 'write '"
  check "$link nv download" cli "${target[@]}" nv download "$(winpath "$work/logo.pgm")" --key 12
  check "$link NV command" grep -q "GS 8 L C key=12 w=16 h=2 bytes=4" "$work/$link.log"
  check "$link NV image byte for byte" bash -c "tail -c 4 '$work/$link-pbm/12.pbm' | od -An -tx1 | tr -d ' \n' | grep -qx ff00ffff"
done
echo "windows-stage: velmara-cli.exe $(stat -c %s build/windows-cross/bin/velmara-cli.exe) bytes;" \
  "build $((built - started)) s, prefix $((prefixed - built)) s, tests $((tested - prefixed)) s," \
  "velmara-cli $((SECONDS - tested)) s, stage $((SECONDS - started)) s" >&2
[ "$failures" -eq 0 ] || { echo "windows-stage: $failures velmara-cli checks failed" >&2; exit 1; }
