# Sourced by tools/run and tools/test: starts a private X server when there is no display.

# Starts Xvfb on the first free display number, exports DISPLAY, and stops the server when the calling
# shell exits.
start_private_display() {
  local number=90
  while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
  done
  Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$number" ] && break
    sleep 0.1
  done
  if [ ! -e "/tmp/.X11-unix/X$number" ]; then
    echo "Xvfb did not start on :$number" >&2
    return 1
  fi
  export DISPLAY=":$number"
}

has_display() {
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]
}
