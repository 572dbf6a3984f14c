#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game program and the generic
# one into build/ and runs the game headless for ten seconds of play. Only
# what the players' programs need is built here, and with it everything a
# game build of one's own cartridge links (-DKESTRUNE_ENGINE_DIR=build);
# scripts/test.sh builds the tests and the other programs into the same
# folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
KES_BUILD_TARGETS="kestrune kestrune-generic" bash scripts/build.sh build
./build/kestrune --headless --frames 600 --screenshot build/demo.png
echo "built into build/; a screenshot of the demo is in build/demo.png"
