#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, runs every test
# through ctest, then runs the unit, conformance and fuzz tests again under
# the address and undefined-behaviour sanitizers, and the launcher's
# background jobs under ThreadSanitizer. Each stage prints its wall and CPU
# time ("[stage] ...").
#
# On a small machine the sanitizer build runs at the lowest priority beside
# the main test pass: the end-to-end tests spend much of their time waiting
# on windows, timers and sockets, and the compiler takes that idle time
# without slowing them down.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/stage_time.sh
jobs=$(nproc)

stage deps bash scripts/deps.sh
stage build bash scripts/build.sh build

sanitize=1
[ "${KES_SKIP_SANITIZE:-0}" = "1" ] && sanitize=0
tsan=1
[ "${KES_SKIP_TSAN:-0}" = "1" ] && tsan=0

# The sanitizer builds only need the programs of the labels they run, and
# compile at -O1 with line tables: the sanitizers' own advice, a quarter
# less compile time than -O2 with full debug records, and their tests run
# as fast (the instrumentation, not the optimiser, sets their pace).
san_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
           "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" -DKES_GAME_BUILDS=OFF -DKES_LTO=OFF)
build_asan() {
  KES_BUILD_TARGETS=checked_tests nice -n 19 bash scripts/build.sh build-asan -DKES_SANITIZE=ON "${san_flags[@]}"
}
build_tsan() {
  [ -f build-tsan/CMakeCache.txt ] || nice -n 19 cmake -S . -B build-tsan -G Ninja "${san_flags[@]}" \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_C_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
  nice -n 19 cmake --build build-tsan --target launcher_jobs_threads launcher_mods_threads -j"$jobs"
}
side_builds() {
  local rc=0
  if [ $sanitize = 1 ]; then stage build-asan build_asan || rc=1; fi
  if [ $tsan = 1 ]; then stage build-tsan build_tsan || rc=1; fi
  return $rc
}

# The side builds start with the main test pass and write their output to a
# log, shown when they fail.
side_log=$(mktemp)
side_builds >"$side_log" 2>&1 &
side_pid=$!
rc=0
stage ctest bash -c "cd build && ctest --output-on-failure -j$jobs" || rc=1
side_rc=0
wait $side_pid || side_rc=1
grep '^\[stage\]' "$side_log" || true
if [ $side_rc -ne 0 ]; then
  tail -n 60 "$side_log"
  echo "sanitizer builds failed"
  rc=1
fi
rm -f "$side_log"

if [ $sanitize = 1 ] && [ $side_rc -eq 0 ]; then
  stage ctest-asan bash -c "cd build-asan && ctest --output-on-failure -j$jobs -L 'unit|conformance|fuzz'" || rc=1
fi
if [ $tsan = 1 ] && [ $side_rc -eq 0 ]; then
  stage ctest-tsan bash -c "cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -L threads" || rc=1
fi
exit $rc
