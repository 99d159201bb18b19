#!/usr/bin/env bash
# Runs a command on a virtual X display of its own, with the real sound and
# video outputs (no FM_FAKE_SINKS), and ends the display after it. Exits with
# 77 (a skipped test) when Xvfb is not installed.
set -euo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is missing: test skipped"
  exit 77
fi
. "$(dirname "$0")/xvfb.sh"
trap stop_xvfb EXIT
unset FM_FAKE_SINKS WAYLAND_DISPLAY
start_xvfb
# Tells the tests that the display is Xvfb, which has no Xv port.
export FM_XVFB=1
status=0
"$@" || status=$?
exit "$status"
