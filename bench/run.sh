#!/usr/bin/env bash
# Builds the benchmark, prepares its folders in a temporary place, prints every
# figure beside the tools a user would compare with, and removes the folders.
# Usage: bench/run.sh [runs [groups]]   median of `runs` after one warm-up run
# (3 by default); groups limit the figures, e.g. "startup,copy" (see fm_bench.cpp).
# FM_BENCH_BUILD names the build folder (build-bench by default).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${FM_BENCH_BUILD:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fm_bench >/dev/null

root=$(mktemp -d "${TMPDIR:-/tmp}/fm-bench-XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/C" "$root/D"

echo "preparing the folders in $root ..."
# Empty files with mixed-case names: Report_000001.TxT, PHOTO_000002.Jpg, ...
for n in 1000 10000 100000; do
  mkdir "$root/C/list$n"
  (cd "$root/C/list$n" && seq 1 "$n" | awk '{
      split("Report PHOTO notes Song ReadMe", s, " ");
      split(".TxT .Jpg .DOC .mp3 .Ini", e, " ");
      printf "%s_%06d%s\n", s[$1 % 5 + 1], $1, e[int($1 / 5) % 5 + 1] }' | xargs touch)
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

"$build/bench/fm_bench" "$root" "$runs" ${2:+"$2"}
