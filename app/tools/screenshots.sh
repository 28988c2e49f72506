#!/usr/bin/env bash
# Takes the screenshots of the main window in docs/: starts a virtual display
# (Xvfb) with a window manager (openbox, so the shots hold the window's frame
# and title bar as a user sees them), the printer simulator as COM1 through a
# private COM link folder (as scripts/run.sh does), and the program once in
# English and once with the Japanese pack.
# Needs: xvfb, xauth, openbox, imagemagick (import), x11-utils (xwininfo,
# xprop), fonts-noto-cjk. Usage: app/tools/screenshots.sh <build>/bin
set -euo pipefail
bin=$(cd "${1:?usage: screenshots.sh <build>/bin}" && pwd)
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
work=$(mktemp -d /tmp/velmara-shots.XXXXXX)
display=:${VELMARA_SHOT_DISPLAY:-77}
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/com"
"$bin/velmara-printer-sim" --pty --link "$work/com:1" > "$work/sim.out" &
pids+=($!)
Xvfb "$display" -screen 0 800x640x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$work/com/com1" ] && xwininfo -display "$display" -root > /dev/null 2>&1 && break; sleep 0.1; done
source "$(dirname "$0")/window-manager.sh"
export DISPLAY=$display
start_window_manager
pids+=("$window_manager_pid")

shot() {  # <LANG> <output>
  DISPLAY=$display LANG=$1 VELMARA_REGISTRY=$work/registry.db VELMARA_COM_LINKS=$work/com \
    "$bin/velmara" > "$work/app.log" 2>&1 &
  local app=$!
  local window=""
  for _ in $(seq 50); do
    window=$(xwininfo -display "$display" -root -tree | awk '/"Velmara for POS/ {print $1; exit}')
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 1
  DISPLAY=$display import -frame -window "$window" "$2"
  kill "$app"
  wait "$app" 2>/dev/null || true
}

shot en_US.UTF-8 "$docs/main-window-en.png"
shot ja_JP.UTF-8 "$docs/main-window-ja.png"
echo "wrote $docs/main-window-en.png $docs/main-window-ja.png"
