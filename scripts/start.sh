#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in the folder this
# command was typed in.
set -euo pipefail
here=$(pwd)
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh" --desktop
cmake -S "$top" -B "$top/build" >/dev/null
cmake --build "$top/build" -j "$(nproc)"
cd "$here"
exec "$top/scripts/run-window.sh"
