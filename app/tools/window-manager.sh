# Sourced by the screenshot scripts: a window manager (openbox) on the
# virtual display, so that the shots show the windows with the frame and
# title bar buttons a user sees, and keyboard focus goes where a click puts it.
# openbox ignores a window's request to leave out the minimise and maximise
# buttons (it keeps them on every window it frames; for a window of fixed
# size the maximise button does nothing), so the dialogs show them here
# although they ask for a close button only.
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
