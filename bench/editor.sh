#!/usr/bin/env bash
# Builds and runs the editor's figures: large texts and RTF shown in the editor
# view (offscreen), and the work of a typed key at 120 KB and 8.4 MB.
# Usage: bench/editor.sh [timeout_s]   each case given at most timeout_s (600).
# FM_BENCH_BUILD names the build folder (build-bench by default).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FM_BENCH_BUILD:-build-bench}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fm_editor_bench >/dev/null
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)} "$build/bench/fm_editor_bench" ${1:+"$1"}
