#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds, runs every test
# through ctest, then runs the unit and conformance tests again under the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")
if [ "${KES_SKIP_SANITIZE:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DKES_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKES_GAME_BUILDS=OFF
  (cd build-asan && ctest --output-on-failure -j"$(nproc)" -L 'unit|conformance|fuzz')
fi
# The launcher's background jobs and the mod commit job under
# ThreadSanitizer: only their test binaries are built, so this stays short.
if [ "${KES_SKIP_TSAN:-0}" != "1" ]; then
  [ -f build-tsan/CMakeCache.txt ] || cmake -S . -B build-tsan -G Ninja -DKES_GAME_BUILDS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_C_FLAGS=-fsanitize=thread \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DKES_LTO=OFF
  cmake --build build-tsan --target launcher_jobs_threads launcher_mods_threads -j"$(nproc)"
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -L threads)
fi
