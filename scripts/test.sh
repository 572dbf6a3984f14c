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
