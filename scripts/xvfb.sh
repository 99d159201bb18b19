# Sourced by the scripts that need a virtual X display. start_xvfb starts Xvfb
# on a display it picks itself, waits until it accepts clients and exports
# DISPLAY; stop_xvfb ends it. Both use the variables xvfb_pid and xvfb_dir.

xvfb_pid=""
xvfb_dir=""

start_xvfb() {
  xvfb_dir=$(mktemp -d)
  # Xvfb writes its display number once it accepts clients. Without -noreset
  # it resets whenever its last client leaves, and refuses the connections
  # that arrive meanwhile (one window output tried after another).
  # A session of its own: Ctrl+C in a terminal does not end it before the
  # programs that draw on it.
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$xvfb_dir/display" 2>"$xvfb_dir/xvfb.log" &
  xvfb_pid=$!
  while [ ! -s "$xvfb_dir/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start:" >&2
      cat "$xvfb_dir/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(head -n1 "$xvfb_dir/display")"
}

stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  fi
  if [ -n "$xvfb_dir" ]; then
    rm -rf "$xvfb_dir"
    xvfb_dir=""
  fi
}
