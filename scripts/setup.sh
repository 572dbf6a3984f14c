#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds the project into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh build
echo "built into build/"
