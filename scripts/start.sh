#!/usr/bin/env bash
# Installs what is missing, builds the program (nothing else) and starts it in
# FOLDER, or in the folder this command was typed in. Works from any folder.
# Usage: scripts/start.sh [FOLDER]
# One line per step here; the details go to build/start.log.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folder="${1:-$PWD}"
if [ ! -d "$folder" ]; then
  echo "No such folder: $folder" >&2
  exit 2
fi
folder="$(cd "$folder" && pwd)"

mkdir -p "$top/build"
log="$top/build/start.log"
: >"$log"
step() {
  local what=$1; shift
  echo "$what (details in $log)"
  if ! "$@" >>"$log" 2>&1; then
    echo "Failed: $what. The end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}

step "Installing the packages that are missing" "$top/scripts/setup.sh" --desktop
step "Configuring" cmake -S "$top" -B "$top/build"
step "Building the program" cmake --build "$top/build" -j "$(nproc)" --target gestionnaire
echo "Starting in $folder"
exec "$top/scripts/run-window.sh" "$folder"
