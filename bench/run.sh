#!/usr/bin/env bash
# Builds the benchmark and the program, prepares their folders, prints every
# figure beside the tools a user would compare with, and removes the
# temporary folders.
# Usage: bench/run.sh [runs [groups]]   median of `runs` after one warm-up run
#                                       (5 by default); groups limit the
#                                       figures, e.g. "program,copy" (see fm_bench.cpp)
#        bench/run.sh --clean           removes the kept folders (below)
# FM_BENCH_BUILD  the build folder (build-bench by default)
# FM_BENCH_LISTS  where the folders of 0 to 1,000,000 empty files that the real
#                 program is started in are made once and kept between runs
#                 (/var/tmp/fm-bench-lists by default; about 1 GiB of inodes)
# FM_BENCH_MILLION=0  neither makes nor measures the folder of 1,000,000 files
#                 (one already made is kept)
# FM_BENCH_PACKAGE=0  makes no Debian package (the rows of the program started
#                 from it, as an ordinary user, are then left out)
set -euo pipefail
cd "$(dirname "$0")/.."
lists=${FM_BENCH_LISTS:-/var/tmp/fm-bench-lists}
if [ "${1:-}" = "--clean" ]; then
  rm -rf "$lists"
  exit 0
fi
runs=${1:-5}
build=${FM_BENCH_BUILD:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fm_bench gestionnaire >/dev/null

root=$(mktemp -d "${TMPDIR:-/tmp}/fm-bench-XXXXXX")
. scripts/xvfb.sh
trap 'stop_xvfb; rm -rf "$root"' EXIT
mkdir -p "$root/C" "$root/D"

# The program as installed, unpacked from its package; an ordinary user
# starts it, so the folders on the way must be open to them.
installed=""
if [ "${FM_BENCH_PACKAGE:-1}" != "0" ] && command -v dpkg-deb >/dev/null; then
  (cd "$build" && cpack -G DEB -B "$root/deb" >/dev/null)
  dpkg-deb -x "$root"/deb/gestionnaire_*.deb "$root/installed"
  chmod 755 "$root"
  installed="$root/installed/usr/bin/gestionnaire"
fi

# Empty files with mixed-case names: Report_000001.TxT, PHOTO_000002.Jpg, ...
names() {
  seq 1 "$1" | awk '{
      split("Report PHOTO notes Song ReadMe", s, " ");
      split(".TxT .Jpg .DOC .mp3 .Ini", e, " ");
      printf "%s_%06d%s\n", s[$1 % 5 + 1], $1, e[int($1 / 5) % 5 + 1] }'
}
fill() {  # fill FOLDER COUNT
  mkdir "$1"
  [ "$2" -eq 0 ] || (cd "$1" && names "$2" | xargs touch)
}

echo "preparing the folders in $root and $lists ..."
for n in 1000 10000 100000; do
  fill "$root/C/list$n" "$n"
done
# The kept folders: made once (a folder is complete once its mark is there).
mkdir -p "$lists"
sizes="0 10000 100000"
[ "${FM_BENCH_MILLION:-1}" = "0" ] || sizes="$sizes 1000000"
for n in $sizes; do
  if [ ! -e "$lists/list$n.made" ]; then
    rm -rf "$lists/list$n"
    fill "$lists/list$n" "$n"
    touch "$lists/list$n.made"
  fi
done
# Small files of 4 KiB: Data_00000.Dat ...
for n in 1000 10000; do
  mkdir "$root/C/small$n"
  head -c $((n * 4096)) /dev/urandom |
    split -b 4096 -a 5 -d --additional-suffix=.Dat - "$root/C/small$n/Data_"
done
mkdir "$root/C/big"
head -c 1G /dev/urandom >"$root/C/big/big.bin"
sync

# The real program needs a display: Xvfb unless one is given.
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$root/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi
FM_BENCH_LISTS="$lists" FM_PROGRAM="$build/gui/gestionnaire" FM_INSTALLED="$installed" \
  "$build/bench/fm_bench" "$root" "$runs" ${2:+"$2"}
