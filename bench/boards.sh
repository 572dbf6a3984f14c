#!/usr/bin/env bash
# What a frame costs where games spend their frames, one row per workload,
# all with sound on (--wav-out): the demo with no input and playing
# game/input/demo_play.txt, the MMC5 with rendering on (the quadrant scene
# and the game-like scene: vertical split, ExRAM attributes, 8x16 sprites,
# scanline IRQ, music on its pulses), the game-like MMC3 fixture (status-bar
# split every frame), the FME-7 with its cycle IRQ parting the picture, two
# MMC5 rasters (colour emphasis rewritten mid-line, a loop run from ExRAM
# writing $2000 and $2001 on each line), the expansion sound fixtures (VRC6,
# VRC7, Namco 163, Sunsoft 5B) and the disk system's sound program.
#
# Columns, per build:
#   M instr/frame  callgrind's instructions per frame over frames 300-1300
#                  (a 1300-frame run less a 300-frame run, over 1000; CG_FROM
#                  and CG_TO move the window): they repeat exactly from run
#                  to run and do not depend on load
#   CPU/play       CPU time (user + system) of a FRAMES-frame run on one
#                  pinned core, over the demo in play's from the same round;
#                  the rows and the builds are interleaved, and with ROUNDS
#                  above 1 each ratio is the median of the rounds'
#   native         the share of CPU cycles run in native code, from the
#                  run's statistics line (native builds only)
# The demo-in-play row's own CPU seconds are printed under the table.
# Measures and prints; never asserts.
#
# Usage: bench/boards.sh [build dir ...]   (default: build; give the "before"
#        build first). Environment: CORE (the pinned core for CPU time, 2),
#        ROUNDS (1), FRAMES (frames of a timed run, 1300), CG (0 skips
#        callgrind), CG_JOBS (callgrind runs side by side, 4), CG_CORES (the
#        cores they may use, 2-7), ONLY (a pattern: only the rows whose name
#        matches it), FIXTURES (a build folder's tests/fixtures holding the
#        sound fixtures; default the first build's). The MMC5, MMC3, FME-7
#        and raster cartridges are assembled from this checkout's sources
#        (ca65/ld65), so every build runs the same ones.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
core=${CORE:-2}
rounds=${ROUNDS:-1}
frames=${FRAMES:-1300}
cg=${CG:-1}
cg_jobs=${CG_JOBS:-4}
cg_from=${CG_FROM:-300}
cg_to=${CG_TO:-1300}
cg_cores=${CG_CORES:-2-7}
only=${ONLY:-}
dirs=("$@")
[ ${#dirs[@]} -eq 0 ] && dirs=(build)
for d in "${dirs[@]}"; do
  if [ ! -x "$d/kestrune-generic" ]; then
    echo "boards.sh: $d/kestrune-generic not found (build it first)" >&2
    exit 2
  fi
done
fx=${FIXTURES:-${dirs[0]}/tests/fixtures}
input=$root/game/input/demo_play.txt
src=$root/tests/fixtures
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name ca65-options... : a cartridge assembled into $tmp/name.nes.
assemble() {
  local name=$1 cfg=$2
  shift 2
  ca65 "$@" -o "$tmp/$name.o" >"$tmp/$name.log" 2>&1 &&
    ld65 -C "$cfg" "$tmp/$name.o" -o "$tmp/$name.nes" >>"$tmp/$name.log" 2>&1
}
have_ca65=0
command -v ca65 >/dev/null && command -v ld65 >/dev/null && have_ca65=1

# The rows: name|program (native or generic)|arguments (split on spaces).
rows=()
add_row() { rows+=("$1|$2|$3"); }
add_row "demo, no input" native ""
add_row "demo in play" native "--input $input"
if [ $have_ca65 = 1 ]; then
  assemble mmc5_scene1 "$src/boards_mmc5.cfg" -D SCENE=1 "$src/boards_mmc5.s" &&
    add_row "MMC5 mmc5_scene1" generic "$tmp/mmc5_scene1.nes --no-save"
  assemble mmc5_game "$src/boards_mmc5.cfg" -D SCENE=6 "$src/boards_mmc5.s" &&
    add_row "MMC5 split+ExRAM" generic "$tmp/mmc5_game.nes --no-save"
  assemble mmc3_game "$src/mmc3_game.cfg" "$src/mmc3_game.s" &&
    add_row "MMC3 game" generic "$tmp/mmc3_game.nes --no-save"
  assemble fme7_split "$src/boards/board.cfg" -I "$src/boards" "$src/boards/fme7_split.s" &&
    add_row "FME-7 split" generic "$tmp/fme7_split.nes --no-save"
  # Raster effects written mid-line on every line: colour emphasis four
  # times a line, and a loop run from the MMC5's ExRAM writing $2000 and $2001.
  assemble mmc5_emphasis "$src/boards/board.cfg" -I "$src/boards" -D RASTER=1 "$src/boards/mmc5_raster.s" &&
    add_row "MMC5 emphasis" generic "$tmp/mmc5_emphasis.nes --no-save"
  assemble mmc5_exram_loop "$src/boards/board.cfg" -I "$src/boards" -D RASTER=2 "$src/boards/mmc5_raster.s" &&
    add_row "MMC5 ExRAM raster" generic "$tmp/mmc5_exram_loop.nes --no-save"
else
  echo "ca65/ld65 not found: the MMC5, MMC3, FME-7 and raster rows are left out" >&2
fi
for chip in "VRC6 sound:vrc/sound_24_0.nes" "VRC7 sound:vrc/sound_85_0.nes" "Namco 163 sound:boards/n163_ch7.nes" \
  "Sunsoft 5B sound:boards/sb_env_triangle.nes"; do
  if [ -f "$fx/${chip#*:}" ]; then
    add_row "${chip%%:*}" generic "$fx/${chip#*:} --no-save"
  else
    echo "${chip%%:*}: $fx/${chip#*:} not found: left out" >&2
  fi
done
if [ -f "$fx/fds/sound.fds" ] && [ -f "$fx/fds/standin.bin" ]; then
  add_row "disk system sound" generic "--fds-bios $fx/fds/standin.bin $fx/fds/sound.fds --no-save"
else
  echo "disk system sound: $fx/fds/sound.fds not found: left out" >&2
fi
if [ -n "$only" ]; then
  kept=()
  for r in "${rows[@]}"; do
    case ${r%%|*} in
      "demo in play") kept+=("$r") ;;  # every ratio needs it
      *) [[ ${r%%|*} =~ $only ]] && kept+=("$r") ;;
    esac
  done
  rows=("${kept[@]}")
fi

# The command of row r on build d, one word a line.
command_of() {
  local d=$1 r=$2
  local prog=${r#*|}
  local args=${prog#*|}
  prog=${prog%%|*}
  if [ "$prog" = native ]; then echo "$d/kestrune"; else echo "$d/kestrune-generic"; fi
  for a in $args; do echo "$a"; done
}

# Callgrind: every (row, build, frame count) as one job, CG_JOBS at a time.
if [ "$cg" != 0 ] && command -v valgrind >/dev/null; then
  jobs_file=$tmp/cg_jobs.txt
  : >"$jobs_file"
  for i in "${!rows[@]}"; do
    for j in "${!dirs[@]}"; do
      for n in $cg_from $cg_to; do echo "$i $j $n" >>"$jobs_file"; done
    done
  done
  cg_one() {
    local i=$1 j=$2 n=$3
    mapfile -t cmd < <(command_of "${dirs[$j]}" "${rows[$i]}")
    taskset -c "$cg_cores" valgrind --tool=callgrind --callgrind-out-file=/dev/null "${cmd[@]}" --frames "$n" \
      --wav-out "$tmp/cg_${i}_${j}_$n.wav" >"$tmp/cg_${i}_${j}_$n.out" 2>&1
    sed -n 's/.*refs: *//p' "$tmp/cg_${i}_${j}_$n.out" | tr -d , >"$tmp/cg_${i}_${j}_$n.refs"
    rm -f "$tmp/cg_${i}_${j}_$n.wav"
  }
  export -f cg_one command_of
  export tmp cg_cores
  # Arrays do not cross into the jobs: each job reads them back from files.
  printf '%s\n' "${rows[@]}" >"$tmp/rows.txt"
  printf '%s\n' "${dirs[@]}" >"$tmp/dirs.txt"
  xargs -P "$cg_jobs" -L 1 bash -c 'mapfile -t rows <"$tmp/rows.txt"; mapfile -t dirs <"$tmp/dirs.txt"; cg_one "$@"' _ \
    <"$jobs_file"
fi

# CPU seconds of one run, and its statistics line.
cpu_run() {
  local out=$1
  shift
  /usr/bin/time -o "$tmp/time.txt" -f '%U %S' taskset -c "$core" "$@" --frames "$frames" --wav-out "$tmp/run.wav" \
    >"$out" 2>&1
  awk '{print $1 + $2}' "$tmp/time.txt"
}
for ((round = 0; round < rounds; round++)); do
  for i in "${!rows[@]}"; do
    for j in "${!dirs[@]}"; do
      mapfile -t cmd < <(command_of "${dirs[$j]}" "${rows[$i]}")
      cpu_run "$tmp/run_${i}_${j}.out" "${cmd[@]}" >"$tmp/cpu_${i}_${j}_$round.txt"
    done
  done
done
rm -f "$tmp/run.wav"

play=-1
for i in "${!rows[@]}"; do [ "${rows[$i]%%|*}" = "demo in play" ] && play=$i; done

median() { sort -g | awk '{a[NR] = $1} END {if (NR) print a[int((NR + 1) / 2)]}'; }

# The table.
printf '%-20s' "workload"
for d in "${dirs[@]}"; do printf ' | %-34.34s' "$d"; done
echo
printf '%-20s' ""
for _ in "${dirs[@]}"; do printf ' | %14s %9s %9s' "M instr/frame" "CPU/play" "native"; done
echo
for i in "${!rows[@]}"; do
  printf '%-20s' "${rows[$i]%%|*}"
  for j in "${!dirs[@]}"; do
    instr="-"
    a=$(cat "$tmp/cg_${i}_${j}_$cg_from.refs" 2>/dev/null)
    b=$(cat "$tmp/cg_${i}_${j}_$cg_to.refs" 2>/dev/null)
    [ -n "$a" ] && [ -n "$b" ] &&
      instr=$(awk -v a="$a" -v b="$b" -v n=$((cg_to - cg_from)) 'BEGIN {printf "%.2f", (b - a) / n / 1000000}')
    ratio="-"
    if [ $play -ge 0 ]; then
      ratio=$(for ((round = 0; round < rounds; round++)); do
        awk -v x="$(cat "$tmp/cpu_${i}_${j}_$round.txt")" -v p="$(cat "$tmp/cpu_${play}_${j}_$round.txt")" \
          'BEGIN {if (p > 0) printf "%.3f\n", x / p}'
      done | median)
      [ -n "$ratio" ] || ratio="-"
    fi
    native=$(sed -n 's/^mode=.* native_cycles=[0-9]* (\([0-9.]*%\)).*/\1/p' "$tmp/run_${i}_${j}.out" | head -1)
    case ${rows[$i]} in *"|native|"*) ;; *) native="-" ;; esac
    [ -n "$native" ] || native="-"
    printf ' | %14s %9s %9s' "$instr" "$ratio" "$native"
  done
  echo
done
if [ $play -ge 0 ]; then
  for j in "${!dirs[@]}"; do
    secs=$(for ((round = 0; round < rounds; round++)); do cat "$tmp/cpu_${play}_${j}_$round.txt"; done | median)
    echo "demo in play on ${dirs[$j]}: $secs s CPU for $frames frames on core $core (median of $rounds)"
  done
fi
