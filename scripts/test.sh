#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build with warnings as errors, once under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
status=0

run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DFM_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs") || status=1
}

echo "== formatting"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "Some files differ from .clang-format: run clang-format -i on them."
  status=1
fi

# Functions over 80 lines outside tests/, read from clang's syntax tree of a
# configured build: any of them fails the run (FM_LONG_FUNCTIONS=list only
# lists them).
echo "== function length"
cmake -S . -B build -DFM_WERROR=ON >/dev/null
if [ "${FM_LONG_FUNCTIONS:-fail}" = fail ]; then
  /usr/bin/python3 scripts/long_functions.py build --fail || status=1
else
  /usr/bin/python3 scripts/long_functions.py build
fi

echo "== normal build"
run_suite build
echo "== sanitizer build"
# Leaks are checked; those of the libraries below us are named, each with its
# reason, in scripts/leak-suppressions.txt.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/leak-suppressions.txt:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DFM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

# ---- RTF reader fuzzing (clang + libFuzzer): the kept corpus replayed, then a
# bounded run from a fixed seed.
echo "== fuzz build"
if CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DFM_WERROR=ON -DFM_FUZZ=ON \
     -DFM_BUILD_GUI=OFF -DFM_BUILD_TESTS=OFF >/dev/null &&
   cmake --build build-fuzz -j "$jobs" --target rtf_fuzz rtf_fuzz_replay; then
  (cd build-fuzz && ctest --output-on-failure -R '^rtf_fuzz') || status=1
else
  status=1
fi
# ---- end of fuzzing

exit $status
