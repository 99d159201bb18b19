#!/usr/bin/env bash
# The window read through AT-SPI: accessibility.py on a virtual display managed
# by openbox (under-window-manager.sh), in a D-Bus session of its own where the
# accessibility bus starts on demand, with the system's Python and its
# python3-pyatspi. Exits 77 (skipped) when the display or the bus cannot start.
# Usage: accessibility.sh PROGRAM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != "--in-session" ]; then
  if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "python3-pyatspi is missing: run scripts/setup.sh" >&2
    exit 1
  fi
  if ! command -v dbus-run-session >/dev/null; then
    echo "dbus-run-session absent: no D-Bus session can start, test skipped"
    exit 77
  fi
  # A runtime folder of its own: the accessibility bus puts its socket there
  # under a fixed name.
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  export XDG_RUNTIME_DIR="$runtime"
  status=0
  "$here/under-window-manager.sh" dbus-run-session -- "$0" --in-session "$@" || status=$?
  exit "$status"
fi
shift

if ! reply=$(timeout 30 dbus-send --session --print-reply=literal --dest=org.a11y.Bus \
  /org/a11y/bus org.a11y.Bus.GetAddress 2>&1); then
  echo "the accessibility bus cannot start ($reply): test skipped"
  exit 77
fi
exec /usr/bin/python3 -X faulthandler "$here/accessibility.py" "$@"
