#!/usr/bin/env bash
# Long coverage-guided fuzz runs: builds every fuzz target with clang's
# libFuzzer, address and undefined-behaviour sanitizers into build-fuzz/ and
# runs one target for the given number of seconds.
# Usage: scripts/fuzz.sh <target, e.g. cart_header_fuzz> [seconds] [libFuzzer options or seed dirs...]
# Crash, leak and timeout inputs land in build-fuzz/artifacts/<target>/, not in
# the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-60}
# clang and libFuzzer's runtime, which clang only recommends: installed here,
# not by deps.sh, since only long fuzz runs need them.
for p in clang libclang-rt-14-dev; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends clang libclang-rt-14-dev
    break
  fi
done
# Several targets may be started side by side: one configure and build at a
# time in the shared tree, or ninja's outputs race.
mkdir -p build-fuzz
(
  flock 9
  # Optimised with the sanitizers still on: a long run covers several times
  # more inputs than a debug build in the same time.
  if [ ! -f build-fuzz/CMakeCache.txt ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKES_LIBFUZZER=ON -DKES_SANITIZE=ON \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build build-fuzz --target "$target"
) 9>build-fuzz/.build-lock
mkdir -p build-fuzz/corpus/"$target" build-fuzz/artifacts/"$target"
"build-fuzz/tests/$target" -max_total_time="$seconds" -artifact_prefix=build-fuzz/artifacts/"$target"/ \
  "${@:3}" build-fuzz/corpus/"$target"
