#!/usr/bin/env bash
# Starts the window in FOLDER (default: the current folder). On a machine with
# no display it starts a virtual one (Xvfb), saves a screenshot of the window
# as a PNG, says where and how to stop, and keeps running until the window is
# closed or the command is interrupted.
# Usage: scripts/run-window.sh [FOLDER]
#
# FM_PROGRAM     the program to start (default: build/gui/gestionnaire)
# FM_SCREENSHOT  where the screenshot goes (default: build/gestionnaire.png)
# FM_CLOSE       when 1, closes the window with its "Fermer" button once the
#                screenshot is saved (used by the tests)
set -euo pipefail

top="$(cd "$(dirname "$0")/.." && pwd)"
program="${FM_PROGRAM:-$top/build/gui/gestionnaire}"
folder="${1:-$PWD}"
shot="${FM_SCREENSHOT:-$top/build/gestionnaire.png}"
caption="Gestionnaire de fichiers Vorel"

if [ ! -x "$program" ]; then
  echo "Program not found: $program (build it first: scripts/start.sh)" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$folder"
fi

for tool in Xvfb xdotool import; do
  if ! command -v "$tool" >/dev/null; then
    echo "No display, and $tool is missing: run scripts/setup.sh --desktop" >&2
    exit 1
  fi
done

. "$top/scripts/xvfb.sh"
work=$(mktemp -d)
app_pid=""
# The program ends before its display: a display gone first leaves it
# reporting a broken X connection.
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start_xvfb
export QT_QPA_PLATFORM=xcb
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# In a session of its own, as Xvfb is: Ctrl+C reaches this script alone,
# which then stops the program before the display.
setsid "$program" "$folder" &
app_pid=$!

# Wait until the window is mapped (or the program has ended), let it paint,
# then take its picture.
window=""
for _ in $(seq 600); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    echo "The program ended before opening its window (exit code $status)." >&2
    exit $((status == 0 ? 1 : status))
  fi
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "The window did not appear." >&2
  exit 1
fi
sleep 1
mkdir -p "$(dirname "$shot")"
import -window "$window" "$shot"
echo "No display here: the window runs on the virtual display $DISPLAY."
echo "Screenshot of the window: $shot"

if [ "${FM_CLOSE:-0}" = "1" ]; then
  # The "Fermer" button: 64 pixels into the action group's close button.
  xdotool mousemove --window "$window" 264 288 click 1
fi

[ "${FM_CLOSE:-0}" = "1" ] || echo "Press Ctrl+C to stop the program."
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
