#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1 with extra
# CMake arguments after it).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" "${gen[@]}" "$@"
fi
cmake --build "$dir" -j"$(nproc)"
