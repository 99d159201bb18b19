#!/usr/bin/env bash
# Runs the conformance table on our file layer and, as a Win32 program, under
# Wine, with D: and E: on two different volumes, and compares the two field
# by field (compare.cpp):
#   1. every step (result code and the folders' state afterwards), with the
#      expected differences of differences.txt;
#   2. each side's reading of the tree the other left (attributes written by
#      one, read by the other), with those of ours-reads-wine.txt and
#      wine-reads-ours.txt.
# Usage: compare.sh LINUX_RUNNER WIN32_RUNNER SOURCE_DIR
set -uo pipefail
linux_runner=$1 win32_runner=$2 src=$3

wine=$(command -v wine64 || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "Wine is not installed (scripts/setup.sh installs wine64): the comparison cannot run."
  exit 1
fi
if [ ! -f "$win32_runner" ]; then
  echo "No Win32 runner at $win32_runner: MinGW-w64 (g++-mingw-w64-x86-64-posix, from"
  echo "scripts/setup.sh) was missing when the build was configured."
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fm-conformance.XXXXXX")
# E: lives on another volume than D:, so that moving across drives really crosses one.
other=$(mktemp -d /dev/shm/fm-conformance.XXXXXX 2>/dev/null || true)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$(dirname "$(readlink -f "$wine")")/wineserver" -k 2>/dev/null
  rm -rf "$work" ${other:+"$other"}
}
trap cleanup EXIT
if [ -z "$other" ] || [ "$(stat -c %d "$work")" = "$(stat -c %d "$other")" ]; then
  echo "No second volume (/dev/shm) for drive E:: the comparison cannot run."
  exit 1
fi
mkdir -p "$work"/ours/d "$other"/ours "$work"/wine/d "$other"/wine

if ! timeout 300 "$wine" wineboot -i >"$work/wineboot.log" 2>&1 ||
   [ ! -d "$WINEPREFIX/dosdevices" ]; then
  echo "Wine cannot start on this machine (wineboot failed):"
  cat "$work/wineboot.log"
  exit 1
fi

# Maps D: and E: of the Wine prefix to two folders.
map_drives() {
  ln -sfn "$1" "$WINEPREFIX/dosdevices/d:"
  ln -sfn "$2" "$WINEPREFIX/dosdevices/e:"
}
# Runs the Win32 runner on TABLE, writing OUTPUT.
run_wine() {
  if ! timeout 300 "$wine" "$win32_runner" "Z:$1" "Z:$2" >"$work/wine.log" 2>&1; then
    echo "The Win32 runner failed under Wine:"
    cat "$work/wine.log"
    exit 1
  fi
}
run_ours() {
  "$linux_runner" run "$@" || { echo "Our runner failed on $1"; exit 1; }
}

grep '^end ' "$src/table.txt" >"$work/dump.txt"
map_drives "$work/wine/d" "$other/wine"
run_wine "$src/table.txt" "$work/wine.txt"
run_ours "$src/table.txt" "$work/ours.txt" "$work/ours/d" "$other/ours"
run_ours "$work/dump.txt" "$work/ours-reads-wine.txt" "$work/wine/d" "$other/wine"
map_drives "$work/ours/d" "$other/ours"
run_wine "$work/dump.txt" "$work/wine-reads-ours.txt"
sed -n '/^end dump$/,$p' "$work/wine.txt" >"$work/wine-own.txt"
sed -n '/^end dump$/,$p' "$work/ours.txt" >"$work/ours-own.txt"

status=0
echo "== the table, ours against Win32 under Wine"
"$linux_runner" compare "$work/ours.txt" "$work/wine.txt" "$src/differences.txt" || status=1
echo "== Wine's tree read by us, against Wine's own reading"
"$linux_runner" compare "$work/ours-reads-wine.txt" "$work/wine-own.txt" \
  "$src/ours-reads-wine.txt" || status=1
echo "== our tree read by Wine, against our own reading"
"$linux_runner" compare "$work/ours-own.txt" "$work/wine-reads-ours.txt" \
  "$src/wine-reads-ours.txt" || status=1
if [ -n "${FM_CONFORMANCE_KEEP:-}" ]; then
  mkdir -p "$FM_CONFORMANCE_KEEP" && cp "$work"/*.txt "$FM_CONFORMANCE_KEEP"/
fi
exit $status
