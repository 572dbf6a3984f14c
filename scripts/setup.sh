#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game program into build/ and
# runs it headless for ten seconds of play. Only what the game needs is
# built here; scripts/test.sh builds the tests and the other programs into
# the same folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
KES_BUILD_TARGETS=kestrune bash scripts/build.sh build
./build/kestrune --headless --frames 600 --screenshot build/demo.png
echo "built into build/; a screenshot of the demo is in build/demo.png"
