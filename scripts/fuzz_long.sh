#!/usr/bin/env bash
# A long run of the lock-step differential fuzz target (or another fuzz
# target) on one pinned core, without the sanitizers: the lock-step target
# runs every input's frames twice, once per dot, and the sanitizers would
# cost most of its executions. Memory faults are the sanitizer build's job
# (scripts/fuzz.sh); this run hunts differences between the fast paths and
# the reference.
#
# Usage: scripts/fuzz_long.sh [minutes] [core] [target] [libFuzzer options...]
#   minutes  how long to run (default 60)
#   core     the CPU the run is pinned to (default 7)
#   target   the fuzz target (default lockstep_fuzz)
# Builds into build-fuzz-long/ (clang, -O2, -fsanitize=fuzzer only, asserts
# kept). The corpus grows in build-fuzz-long/corpus/<target>/ and is kept
# between runs; findings land in build-fuzz-long/artifacts/<target>/ and the
# whole log in build-fuzz-long/<target>.log (each run appended). A finding replays with
#   build-fuzz-long/tests/<target> <artifact file>
# and KES_LOCKSTEP_ROM_OUT=file.nes writes its cartridge for the runner.
# The run goes on from the grown corpus after a finding until the time is
# up, so that one fault does not hide the others. It runs a copy of the
# program, so the build folder may be rebuilt meanwhile.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
core=${2:-7}
target=${3:-lockstep_fuzz}
extra=("${@:4}")
# The lock-step target's inputs only mean something once they hold a few
# actions, and each takes a good part of a second: full-length inputs from
# the start rather than libFuzzer's slow growth from four bytes.
if [ "$target" = lockstep_fuzz ]; then
  extra=(-max_len=512 -len_control=0 "${extra[@]}")
fi
dir=build-fuzz-long
mkdir -p "$dir"
(
  flock 9
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DKES_LIBFUZZER=ON -DKES_SANITIZE=OFF -DKES_LTO=OFF \
      -DKES_GAME_BUILDS=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -g" \
      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g" \
      -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)" \
      -DCMAKE_C_COMPILER_LAUNCHER="$(command -v ccache || true)" >/dev/null
  fi
  ninja -C "$dir" -j"${KES_FUZZ_BUILD_JOBS:-2}" "$target"
) 9>"$dir/.build-lock"
[ "$minutes" -gt 0 ] || exit 0  # 0 minutes: build only
corpus="$dir/corpus/$target"
artifacts="$dir/artifacts/$target"
log="$dir/$target.log"
mkdir -p "$corpus" "$artifacts" "$dir/run"
program="$dir/run/$target.$$"
cp "$dir/tests/$target" "$program"
echo "=== $minutes minutes on core $core from $(date -u '+%F %T') UTC" >>"$log"
end=$(($(date +%s) + minutes * 60))
while :; do
  left=$((end - $(date +%s)))
  [ "$left" -gt 0 ] || break
  set +e
  taskset -c "$core" "$program" -max_total_time="$left" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${extra[@]}" "$corpus" >>"$log" 2>&1
  set -e
done
rm -f "$program"
echo "log: $log"
echo "findings:"
ls -1 "$artifacts"
grep -E "^(stat::|#[0-9]+ +DONE)" "$log" | tail -n 12 || true
