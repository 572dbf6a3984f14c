#!/usr/bin/env bash
# Headless frames per second of the game build with native code and with
# --interp-only, side by side, and the share of cycles that ran natively.
# Usage: bench/fps.sh [frames] [build dir]
set -euo pipefail
frames=${1:-1800}
dir=${2:-build}
input=$(dirname "$0")/../game/input/demo_play.txt
args=(--frames "$frames")
[ -f "$input" ] && args+=(--input "$input")
run() {
  local start end out
  start=$(date +%s.%N)
  out=$("$dir/kestrune" "${args[@]}" "$@")
  end=$(date +%s.%N)
  echo "$out" | grep '^mode=' | sed 's/^/  /'
  echo "  $(echo "$frames / ($end - $start)" | bc -l | xargs printf '%.1f') frames/s"
}
echo "native:"; run
echo "interp-only:"; run --interp-only
