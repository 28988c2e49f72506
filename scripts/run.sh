#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts Velmara. With
# no printer of your own chosen, the built-in printer simulator answers as
# COM1 (through a symlink in a private COM folder) and on TCP 127.0.0.1:9100.
set -euo pipefail
cd "$(dirname "$0")/.."

# An X display: its socket (file or abstract) for a local one, its TCP port
# (6000 + number) for one on a host, as with ssh -X.
x_display_up() {
  [ -n "${DISPLAY:-}" ] || return 1
  local host=${DISPLAY%:*} number=${DISPLAY##*:}
  number=${number%%.*}
  [[ "$number" =~ ^[0-9]+$ ]] || return 1
  if [ -z "$host" ] || [ "$host" = unix ]; then
    [ -S "/tmp/.X11-unix/X$number" ] || grep -q "@/tmp/.X11-unix/X$number\$" /proc/net/unix 2> /dev/null
  else
    timeout 3 bash -c ": <> /dev/tcp/$host/$((6000 + number))" 2> /dev/null
  fi
}
wayland_display_up() {
  [ -n "${WAYLAND_DISPLAY:-}" ] || return 1
  local socket=$WAYLAND_DISPLAY
  [ "${socket:0:1}" = / ] || socket=${XDG_RUNTIME_DIR:-/nonexistent}/$socket
  [ -S "$socket" ]
}
# Qt tries the platforms QT_QPA_PLATFORM lists (";" between them, options
# after ":"); by default the desktop's. Platforms other than X11 and Wayland
# (offscreen, minimal, vnc, eglfs, ...) need no desktop display.
display_up() {
  local entry entries
  IFS=';' read -ra entries <<< "${QT_QPA_PLATFORM:-xcb;wayland}"
  for entry in "${entries[@]}"; do
    case "${entry%%:*}" in
      "") ;;
      xcb) x_display_up && return 0 ;;
      wayland*) wayland_display_up && return 0 ;;
      *) return 0 ;;
    esac
  done
  return 1
}
if ! display_up; then
  echo "velmara: no display reachable (DISPLAY/WAYLAND_DISPLAY name no running display); run it from a desktop session, or without a window as: QT_QPA_PLATFORM=offscreen bash scripts/run.sh" >&2
  exit 1
fi

bash scripts/install-deps.sh run
cmake --preset release > /dev/null
cmake --build --preset release
bin=build/release/bin

links=${VELMARA_COM_LINKS:-}
own_links=""
if [ -z "$links" ]; then
  links=$(mktemp -d /tmp/velmara-com.XXXXXX)
  own_links=$links
fi
export VELMARA_COM_LINKS=$links
state=${VELMARA_SIM_STATE:-$HOME/.velmara-printer-sim.json}
"$bin/velmara-printer-sim" --pty --link "$links:1" --tcp "${VELMARA_SIM_TCP_PORT:-9100}" \
  --model "${VELMARA_SIM_MODEL:-MX-Elm}" --state "$state" &
sim=$!
trap 'kill $sim 2>/dev/null || true; wait $sim 2>/dev/null || true; [ -z "$own_links" ] || rm -rf "$own_links"' EXIT
for _ in $(seq 50); do [ -e "$links/com1" ] && break; sleep 0.1; done

# VELMARA_PROGRAM=velmara-classic starts the older single-model build instead.
program=${VELMARA_PROGRAM:-velmara}
if [ -x "$bin/$program" ]; then
  "$bin/$program" "$@"
else
  echo "The window is not built in this checkout; the simulator runs until Ctrl+C."
  wait $sim
fi
