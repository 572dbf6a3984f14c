#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the project into build/ and runs the
# game build headless for ten seconds of play.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
./build/kestrune --headless --frames 600 --screenshot build/demo.png
echo "built into build/; a screenshot of the demo is in build/demo.png"
