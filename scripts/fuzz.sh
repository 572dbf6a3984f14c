#!/usr/bin/env bash
# Long coverage-guided fuzz runs: builds every fuzz target with clang's
# libFuzzer, address and undefined-behaviour sanitizers into build-fuzz/ and
# runs one target for the given number of seconds.
# Usage: scripts/fuzz.sh <target, e.g. cart_header_fuzz> [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-60}
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKES_LIBFUZZER=ON -DKES_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=Debug
fi
cmake --build build-fuzz --target "$target"
mkdir -p build-fuzz/corpus/"$target"
"build-fuzz/tests/$target" -max_total_time="$seconds" build-fuzz/corpus/"$target"
