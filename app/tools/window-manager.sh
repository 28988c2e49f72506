# Sourced by the screenshot scripts: a window manager (openbox) on the
# virtual display, so that the shots show the windows with the frame and
# title bar buttons a user sees, and keyboard focus goes where a click puts it.
# openbox 3.6 keeps the minimise button on every window it frames, whatever
# the window asks, and its title layout then draws the maximise button next
# to it (inert for a window of fixed size: maximising is not among the
# window's allowed actions), so the dialogs show both here although they ask
# for a close button only; a window manager that follows the hints (IceWM,
# say) shows the close button alone.
# Needs: openbox, x11-utils (xprop) (scripts/install-deps.sh shots).

# Starts openbox on $DISPLAY and waits until it manages the screen; its
# process id is left in window_manager_pid.
start_window_manager() {
  openbox --sm-disable > /dev/null 2>&1 &
  window_manager_pid=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start on $DISPLAY" >&2
  return 1
}

# Runs a command with the window manager up, then stops the window manager.
run_with_window_manager() {
  start_window_manager || return 1
  local status=0
  "$@" || status=$?
  kill "$window_manager_pid" 2> /dev/null || true
  wait "$window_manager_pid" 2> /dev/null || true
  return "$status"
}
