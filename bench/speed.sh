#!/usr/bin/env bash
# Speed of the console model, before and after, in one run: frames per second
# as CPU time on one pinned core (user + system time of the process, so the
# figure does not depend on what else the machine runs), and callgrind
# instructions per frame for the demo, which repeat exactly from run to run.
# Measures and prints; never asserts.
# Usage: bench/speed.sh [build dir ...]   (default: build; give the "before"
#        build first). Environment: FRAMES (3000), CORE (pinned core, 2),
#        CG_FRAMES (callgrind frames beyond the first 50, 100; 0 skips),
#        CG_INTERP (1: callgrind the --interp-only run too), REPS (runs per
#        CPU-time figure, whose median is shown; 1).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$here/..
frames=${FRAMES:-3000}
reps=${REPS:-1}
core=${CORE:-2}
cg_frames=${CG_FRAMES:-100}
dirs=("$@")
[ ${#dirs[@]} -eq 0 ] && dirs=(build)
input=$root/game/input/demo_play.txt
roms=$root/../shared/roms
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mmc3=""
if command -v ca65 >/dev/null && command -v ld65 >/dev/null; then
  ca65 "$root/tests/fixtures/state_mmc3.s" -o "$tmp/mmc3.o" &&
    ld65 -C "$root/tests/fixtures/state_mmc3.cfg" "$tmp/mmc3.o" -o "$tmp/mmc3.nes" && mmc3=$tmp/mmc3.nes
fi

# CPU seconds on the pinned core (the median of REPS runs), and the frames
# the run ran.
cpu_fps() {
  local all=""
  for _ in $(seq "$reps"); do
    /usr/bin/time -o "$tmp/time.txt" -f '%U+%S' taskset -c "$core" "$@" >"$tmp/run.txt" 2>/dev/null
    all="$all $(bc -l <"$tmp/time.txt")"
  done
  local secs=$(echo $all | tr ' ' '\n' | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  local ran=$(sed -n 's/^mode=[^ ]* frames=\([0-9]*\).*/\1/p' "$tmp/run.txt")
  [ -n "$ran" ] || ran=0
  printf '%8.1f fps  (%d frames, %.2f s CPU)' "$(echo "$ran / $secs" | bc -l)" "$ran" "$secs"
}

# Instructions per frame: the difference between runs of 50 and 50 + N
# frames, so start-up work is left out.
cg_per_frame() {
  local bin=$1
  shift
  local a b
  a=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" --frames 50 "$@" 2>&1 | sed -n 's/.*refs: *//p' | tr -d ,)
  b=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" --frames $((50 + cg_frames)) "$@" 2>&1 |
    sed -n 's/.*refs: *//p' | tr -d ,)
  printf '%.2f M instructions/frame' "$(echo "($b - $a) / $cg_frames / 1000000" | bc -l)"
}

for d in "${dirs[@]}"; do
  echo "== $d"
  echo "  demo native        $(cpu_fps "$d/kestrune" --frames "$frames" --input "$input")"
  echo "  demo interp-only   $(cpu_fps "$d/kestrune" --frames "$frames" --input "$input" --interp-only)"
  if [ -f "$roms/accuracycoin/AccuracyCoin.nes" ]; then
    acc=$roms/accuracycoin/AccuracyCoin.nes
    if [ -x "$d/public/kestrune-accuracycoin" ]; then
      echo "  AccuracyCoin native $(cpu_fps "$d/public/kestrune-accuracycoin" "$acc" --no-save --acccoin)"
      echo "  AccuracyCoin interp $(cpu_fps "$d/public/kestrune-accuracycoin" "$acc" --no-save --acccoin --interp-only)"
    fi
    echo "  AccuracyCoin generic $(cpu_fps "$d/kestrune-generic" "$acc" --no-save --acccoin)"
  else
    echo "  AccuracyCoin       not found under $roms: skipped"
  fi
  if [ -n "$mmc3" ]; then
    echo "  MMC3 fixture       $(cpu_fps "$d/kestrune-generic" "$mmc3" --no-save --frames "$frames")"
  else
    echo "  MMC3 fixture       ca65/ld65 not found: skipped"
  fi
  if [ "$cg_frames" -gt 0 ] && command -v valgrind >/dev/null; then
    echo "  demo native        $(cg_per_frame "$d/kestrune" --input "$input")"
    [ "${CG_INTERP:-0}" = 1 ] && echo "  demo interp-only   $(cg_per_frame "$d/kestrune" --input "$input" --interp-only)"
  fi
done
