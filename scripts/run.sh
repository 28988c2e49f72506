#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts Velmara. With
# no printer of your own chosen, the built-in printer simulator answers as
# COM1 (through a symlink in a private COM folder) and on TCP 127.0.0.1:9100.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
cmake --preset release > /dev/null
cmake --build --preset release
bin=build/release/bin

links=${VELMARA_COM_LINKS:-$(mktemp -d /tmp/velmara-com.XXXXXX)}
export VELMARA_COM_LINKS=$links
state=${VELMARA_SIM_STATE:-$HOME/.velmara-printer-sim.json}
"$bin/velmara-printer-sim" --pty --link "$links:1" --tcp "${VELMARA_SIM_TCP_PORT:-9100}" \
  --model "${VELMARA_SIM_MODEL:-MX-Elm}" --state "$state" --capture /tmp/velmara-sim-capture.bin &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$links/com1" ] && break; sleep 0.1; done

if [ -x "$bin/velmara" ]; then
  "$bin/velmara" "$@"
else
  echo "The window is not built in this checkout; the simulator runs until Ctrl+C."
  wait $sim
fi
