#!/usr/bin/env bash
# What the README's own-game build and its miss-log rounds cost, on cartridges
# with a real game's volume of code (bench/make_volume_cart.py: 32 KB NROM,
# 256 KB and 512 KB MMC3, about 45% of the PRG ROM code, reached only through
# bank switches and an indirect jump, one code bank more every 4 frames).
# For each size, in a fresh game folder on an engine build, pinned to the
# given CPUs, without a compiler cache (the README's commands use none), it
# times as the README gives them:
#   first  configure and build target kestrune (the vectors' code only)
#   big    a round: an --interp-only run with --miss-log that reaches every
#          code bank but the last, configure with the log, build
#   small  a round whose run (--frames 3600, as in the README) reaches the
#          last bank too: one bank of new code
#   repeat the same run again: nothing new, nothing compiled
# and prints each step's wall and CPU time (user + system of every process)
# and the share of CPU cycles that ran natively after it. With --frame-cost,
# the game's cost per frame after the last round, native with sound
# (--wav-out): callgrind instructions per frame (the difference between a
# 50-frame and a 150-frame run, over 100) and CPU seconds of a 3000-frame run
# on the first of the given CPUs. Measures and prints; never asserts.
# Usage: bench/game_round.sh [--cores 0,1] [--src DIR] [--engine DIR]
#                            [--frame-cost] [--release] [--cmake-arg ARG]... [--keep] [32|256|512]...
#   --src     the checkout whose CMake files build the game (default: this one)
#   --engine  its built engine folder (default: SRC/build)
#   --release configure the game with -DKESTRUNE_RELEASE=ON
#   --cmake-arg one more argument for the game's first configure
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
engine=""
cores=0,1
frame_cost=0
keep=0
extra=()
sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --src) src=$(cd "$2" && pwd); shift 2 ;;
    --engine) engine=$(cd "$2" && pwd); shift 2 ;;
    --frame-cost) frame_cost=1; shift ;;
    --release) extra+=(-DKESTRUNE_RELEASE=ON); shift ;;
    --cmake-arg) extra+=("$2"); shift 2 ;;
    --keep) keep=1; shift ;;
    32|256|512) sizes+=("$1"); shift ;;
    *) echo "usage: bench/game_round.sh [--cores LIST] [--src DIR] [--engine DIR] [--frame-cost] [--release] [--cmake-arg ARG]... [--keep] [32|256|512]..." >&2
       exit 2 ;;
  esac
done
[ ${#sizes[@]} -eq 0 ] && sizes=(32 256 512)
[ -n "$engine" ] || engine=$src/build
for tool in ca65 ld65 python3 cmake ninja; do
  command -v $tool >/dev/null || { echo "game_round: $tool is needed" >&2; exit 2; }
done
if [ ! -f "$engine/engine/kestrune-engine.cmake" ]; then
  echo "game_round: $engine is not a built engine folder (bash scripts/build.sh build)" >&2
  exit 2
fi
work=$(mktemp -d /tmp/kes-round.XXXXXX)
export CCACHE_DISABLE=1
first_cpu=${cores%%[,-]*}
echo "engine $engine, sources $src, pinned to CPUs $cores, no compiler cache ${extra[*]:-}"

# step NAME LOG COMMAND...: runs the command pinned, prints wall and CPU.
step() {
  local name=$1 log=$2
  shift 2
  /usr/bin/time -f "%e %U %S" -o "$work/time" taskset -c "$cores" "$@" >>"$log" 2>&1
  local rc=$?
  read -r wall user sys < <(tail -1 "$work/time")
  printf '  %-7s wall %6.1f s  cpu %6.1f s' "$name" "$wall" "$(echo "$user + $sys" | bc -l)"
  [ $rc -eq 0 ] || printf '  FAILED (exit %d, see %s)' $rc "$log"
  return $rc
}

# The share of native cycles of a 600-frame run of the game program.
share() {
  "$1" "$2" --frames 600 2>/dev/null | sed -n 's/^mode=native .*(\([0-9.]*%\)).*/\1/p'
}

for size in "${sizes[@]}"; do
  dir=$work/$size
  mkdir -p "$dir"
  info=$(python3 "$here/make_volume_cart.py" "$size" "$dir") || exit 1
  ca65 "$dir/volume.s" -o "$dir/volume.o" && ld65 -C "$dir/volume.cfg" "$dir/volume.o" -o "$dir/game.nes" || exit 1
  banks=${info%% code banks*}
  game=$dir/build
  log=$dir/log.txt
  echo "== $size KB: $info"
  step first "$log" sh -c "cmake -S '$src' -B '$game' -G Ninja -DKESTRUNE_ENGINE_DIR='$engine' \
    -DKESTRUNE_GAME_ROM='$dir/game.nes' ${extra[*]:-} && cmake --build '$game' --target kestrune"
  echo "  native $(share "$game/kestrune" "$dir/game.nes")"
  # A round as the README gives it: play on the interpreter with the miss
  # log, configure with it, build.
  round() {
    step "$1" "$log" sh -c "'$game/kestrune' '$dir/game.nes' --interp-only --frames $2 --miss-log '$dir/game.miss' &&
      cmake -S '$src' -B '$game' -DKESTRUNE_GAME_MISS_LOGS='$dir/game.miss' && cmake --build '$game' --target kestrune"
    echo "  native $(share "$game/kestrune" "$dir/game.nes")"
  }
  round big $(((banks - 1) * 4))
  round small 3600
  round repeat 3600
  echo "  translated code: $(du -sk "$game/native_game" | cut -f1) KB of C++ in $(ls "$game/native_game" | wc -l) files;" \
    "$(grep -h '^kestrune-nativegen: .* instructions translated' "$log" | tail -1 | sed 's/.*: \([0-9]* instructions translated\).*/\1/')"
  if [ $frame_cost -eq 1 ]; then
    cg() {
      valgrind --tool=callgrind --callgrind-out-file=/dev/null "$game/kestrune" "$dir/game.nes" --frames "$1" \
        --wav-out "$work/cg.wav" 2>&1 | sed -n 's/.*refs: *//p' | tr -d ,
    }
    if command -v valgrind >/dev/null; then
      a=$(cg 50)
      b=$(cg 150)
      printf '  frame cost: %.3f M instructions/frame (callgrind, native, sound)\n' "$(echo "($b - $a) / 100 / 1000000" | bc -l)"
    fi
    /usr/bin/time -f "%U %S" -o "$work/time" taskset -c "$first_cpu" "$game/kestrune" "$dir/game.nes" --frames 3000 \
      --wav-out "$work/cpu.wav" >/dev/null 2>&1
    read -r user sys < <(tail -1 "$work/time")
    printf '  frame cost: %.2f s CPU for 3000 frames on CPU %s (native, sound)\n' "$(echo "$user + $sys" | bc -l)" "$first_cpu"
  fi
done
if [ $keep -eq 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
