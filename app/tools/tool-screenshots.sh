#!/usr/bin/env bash
# Takes the screenshots of the NV Image Manager and File Transfer in docs/:
# starts a virtual display (Xvfb) with a window manager (openbox, so that the
# shots show each window's frame and title bar buttons) and the printer
# simulator as COM1 through a private COM link folder, then runs the program
# once in English and once with the Japanese pack and works it as a user
# does, with the mouse and the keyboard: the NV Image Manager with three
# pictures added, downloaded with automatic addressing, one of them shown in
# the preview with the slider at 40, then the logo as the printer will print
# it ("Printed dots"); File Transfer after a file was sent.
# Needs: xvfb, xauth, openbox, x11-utils (xwininfo, xprop), xdotool,
# imagemagick (convert, import), fonts-noto-cjk (scripts/install-deps.sh
# shots).
# Usage: app/tools/tool-screenshots.sh <build>/bin
set -euo pipefail
bin=$(cd "${1:?usage: tool-screenshots.sh <build>/bin}" && pwd)
docs=$(cd "$(dirname "$0")/../../docs" && pwd)
work=$(mktemp -d /tmp/velmara-tool-shots.XXXXXX)
display=:${VELMARA_SHOT_DISPLAY:-78}
pids=()
cleanup() {
  # On failure the screen as it was helps to see which step went wrong.
  [ "${done:-0}" = 1 ] || import -window root "$work/failed.png" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  if [ -n "${VELMARA_SHOT_KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

mkdir "$work/com"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root > /dev/null 2>&1 && break; sleep 0.1; done
source "$(dirname "$0")/window-manager.sh"
start_window_manager
pids+=("$window_manager_pid")

# Three pictures: a logo with transparency, a coupon and a photo.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
convert -size 320x120 xc:none -fill none -stroke black -strokewidth 6 -draw "roundrectangle 6,6 313,113 18,18" \
  -stroke none -fill black -font "$font" -pointsize 32 -gravity center -annotate +0+0 "TROVANE CAFE" \
  "$work/shop-logo.png"
convert -size 384x160 xc:white -fill black -draw "rectangle 0,0 383,35" -font "$font" -pointsize 64 \
  -gravity center -annotate +0+18 "10% OFF" -fill white -pointsize 22 -gravity north -annotate +0+4 "COUPON" \
  -type TrueColor "BMP3:$work/coupon.bmp"
convert -size 400x300 radial-gradient:white-black -fill black -draw "circle 200,150 200,60" \
  -fill white -draw "circle 200,150 200,90" "$work/photo.jpg"
# Plain text for File Transfer: the printer prints it as it comes.
for i in $(seq 40); do printf 'Thank you for your visit. Receipt line %02d\r\n' "$i"; done > "$work/receipt.txt"

# Id of the first window of the program with this size (WxH), or nothing.
window_of_size() {
  xwininfo -root -tree 2>/dev/null | awk -v size="$1" '$0 ~ "\\(\"velmara\" \"velmara\"\\)" && $0 ~ " " size "\\+" {print $1; exit}'
}
# Waits until a window of this size is up and prints its id.
wait_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(window_of_size "$1")
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window of size $1" >&2; return 1; }
  echo "$id"
}
# Waits until a window of the program with this title is up and prints its id.
# Waits for a visible window whose title matches one of the patterns.
wait_titled() {
  local id="" pattern
  for _ in $(seq 100); do
    for pattern in "$@"; do
      id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | tail -1 || true)
      [ -n "$id" ] && break 2
    done
    sleep 0.1
  done
  [ -n "$id" ] || { echo "no window titled $*" >&2; return 1; }
  sleep 0.3
  echo "$id"
}
# Chooses files in the file window that is up: with entry choice of the
# file type list (counted from 0) chosen, the names are typed into the file
# name field. The two sit at the window's bottom, whatever its size.
choose_files() {
  local open height
  # Qt's own file window is titled in the pack's language: "Open" or, in
  # Japanese, a title without ASCII (xdotool's patterns are not UTF-8 aware).
  open=$(wait_titled '^Open$' '^[^ -~]+$')
  height=$(xdotool getwindowgeometry "$open" | awk '/Geometry/ {split($2, g, "x"); print g[2]}')
  if [ "$2" -gt 0 ]; then
    click "$open" 300 $((height - 24))
    for _ in $(seq "$2"); do xdotool key Down; done
    xdotool key Return
    sleep 0.3
  fi
  click "$open" 300 $((height - 54))
  xdotool type "$1"
  xdotool key Return
  sleep 1
}
# Waits until no window of this size has been up for a second.
wait_gone() {
  local quiet=0
  for _ in $(seq 300); do
    if [ -z "$(window_of_size "$1")" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    [ "$quiet" -ge 10 ] && return 0
    sleep 0.1
  done
  echo "window of size $1 stays" >&2
  return 1
}
# Clicks at x y inside a window, which gives it the keyboard focus.
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

shot() {  # <LANG> <suffix>
  # A printer and a settings store of its own for each language.
  rm -f "$work/registry.db" "$work/com/com1"
  "$bin/velmara-printer-sim" --pty --link "$work/com:1" --model MX-Elm > "$work/sim.out" &
  local sim=$!
  pids+=($sim)
  for _ in $(seq 50); do [ -e "$work/com/com1" ] && break; sleep 0.1; done
  (cd "$work" && LANG=$1 VELMARA_REGISTRY=$work/registry.db VELMARA_COM_LINKS=$work/com \
    "$bin/velmara" > "$work/app.log" 2>&1) &
  local app=$!
  local main manager transfer box
  main=$(wait_window 420x544)
  sleep 0.5

  # NV Image Manager: slider at 40, three pictures, automatic download.
  click "$main" 210 432
  manager=$(wait_window 710x470)
  sleep 0.5
  click "$manager" 147 326
  xdotool key Prior Prior Prior Prior
  click "$manager" 625 61
  choose_files '"shop-logo.png" "coupon.bmp" "photo.jpg"' 1
  click "$manager" 575 208
  click "$manager" 625 169
  wait_gone 400x100
  click "$manager" 110 56
  sleep 1
  import -frame -window "$manager" "$docs/nv-$2.png"
  # The logo as the printer will print it: "Printed dots" below the slider.
  click "$manager" 110 56
  click "$manager" 28 355
  sleep 1
  import -frame -window "$manager" "$docs/nv-printed-$2.png"
  click "$manager" 491 440
  sleep 0.5

  # File Transfer after a file was sent.
  click "$main" 210 470
  transfer=$(wait_window 420x170)
  click "$transfer" 105 142
  choose_files receipt.txt 0
  box=""
  for _ in $(seq 100); do
    box=$(xdotool search --name '^Velmara$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || { echo "no message box after the transfer" >&2; return 1; }
  sleep 0.5
  xdotool mousemove --window "$box" 20 20
  xdotool key Return
  for _ in $(seq 50); do
    xdotool search --name '^Velmara$' > /dev/null 2>&1 || break
    sleep 0.1
  done
  sleep 0.5
  import -frame -window "$transfer" "$docs/transfer-$2.png"
  kill "$app" "$sim"
  wait "$app" "$sim" 2>/dev/null || true
}

shot en_US.UTF-8 en
shot ja_JP.UTF-8 ja
done=1
echo "wrote $docs/nv-en.png $docs/nv-ja.png $docs/nv-printed-en.png $docs/nv-printed-ja.png $docs/transfer-en.png" \
  "$docs/transfer-ja.png"
