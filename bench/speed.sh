#!/usr/bin/env bash
# Speed of the console model, before and after, in one run: frames per second
# as CPU time on one pinned core (user + system time of the process, so the
# figure does not depend on what else the machine runs), and callgrind
# instructions per frame for the demo, which repeat exactly from run to run.
# Rows marked "sound" run with audio on (--wav-out): the demo, the MMC3
# fixture and one fixture cartridge per expansion sound chip (VRC6, VRC7,
# MMC5, Namco 163, Sunsoft 5B, the disk system), each beside its figure with
# audio off; "sound/quiet" is the audio-on frame's cost over the audio-off
# one. The chip fixtures come from the build folder (the test fixtures), or
# FIXTURES (a build folder's tests/fixtures). The "board" rows run, audio
# off, the cartridges whose CPU side follows the PPU or counts CPU cycles:
# a VRC4 with its cycle IRQ (vrc/irq_21_1), the VRC6, Namco 163 and MMC5
# sound fixtures; with callgrind, the MMC3 fixture and these too.
# Measures and prints; never asserts.
# Usage: bench/speed.sh [build dir ...]   (default: build; give the "before"
#        build first). Environment: FRAMES (3000), CORE (pinned core, 2),
#        CG_FRAMES (callgrind frames beyond the first 50, 100; 0 skips),
#        CG_INTERP (1: callgrind the --interp-only run too), REPS (runs per
#        CPU-time figure, whose median is shown; 1), SOUND (0 skips the
#        sound rows).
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
mmc5=""
if command -v ca65 >/dev/null && command -v ld65 >/dev/null; then
  ca65 "$root/tests/fixtures/state_mmc3.s" -o "$tmp/mmc3.o" &&
    ld65 -C "$root/tests/fixtures/state_mmc3.cfg" "$tmp/mmc3.o" -o "$tmp/mmc3.nes" && mmc3=$tmp/mmc3.nes
  # The MMC5's pulse over a PCM level (the sound scene of its board test).
  ca65 -D SCENE=5 -D PULSE=0 "$root/tests/fixtures/boards_mmc5.s" -o "$tmp/mmc5.o" &&
    ld65 -C "$root/tests/fixtures/boards_mmc5.cfg" "$tmp/mmc5.o" -o "$tmp/mmc5.nes" && mmc5=$tmp/mmc5.nes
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
  echo "$secs" >"$tmp/secs.txt"  # for sound_row: this runs in a subshell
}

# A row with audio off and on, and the ratio of their CPU times.
sound_row() {  # label, program and options...
  local label=$1
  shift
  local quiet loud
  quiet=$(cpu_fps "$@")
  local q
  q=$(cat "$tmp/secs.txt")
  loud=$(cpu_fps "$@" --wav-out "$tmp/sound.wav")
  printf '  %-18s quiet %s\n  %-18s sound %s  sound/quiet %.2f\n' "$label" "$quiet" "" "$loud" \
    "$(echo "$(cat "$tmp/secs.txt") / $q" | bc -l)"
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
  fx=${FIXTURES:-$d/tests/fixtures}
  boards=()
  for row in "VRC4 IRQ:$fx/vrc/irq_21_1.nes" "VRC6:$fx/vrc/sound_24_0.nes" "Namco 163:$fx/boards/n163_ch7.nes" \
    "MMC5:$mmc5"; do
    [ -f "${row#*:}" ] && boards+=("$row")
  done
  for row in "${boards[@]}"; do
    printf '  %-18s %s\n' "${row%%:*} board" "$(cpu_fps "$d/kestrune-generic" "${row#*:}" --no-save --frames "$frames")"
  done
  if [ "${SOUND:-1}" = 1 ]; then
    sound_row "demo native" "$d/kestrune" --frames "$frames" --input "$input"
    [ -n "$mmc3" ] && sound_row "MMC3 fixture" "$d/kestrune-generic" "$mmc3" --no-save --frames "$frames"
    for chip in "VRC6:vrc/sound_24_0.nes" "VRC7:vrc/sound_85_0.nes" "Namco 163:boards/n163_ch7.nes" \
      "Sunsoft 5B:boards/sb_env_triangle.nes"; do
      [ -f "$fx/${chip#*:}" ] && sound_row "${chip%%:*}" "$d/kestrune-generic" "$fx/${chip#*:}" --no-save --frames "$frames"
    done
    [ -n "$mmc5" ] && sound_row "MMC5" "$d/kestrune-generic" "$mmc5" --no-save --frames "$frames"
    [ -f "$fx/fds/sound.fds" ] && sound_row "disk system" "$d/kestrune-generic" --headless --fds-bios \
      "$fx/fds/standin.bin" "$fx/fds/sound.fds" --no-save --frames "$frames"
  fi
  if [ "$cg_frames" -gt 0 ] && command -v valgrind >/dev/null; then
    echo "  demo native        $(cg_per_frame "$d/kestrune" --input "$input")"
    [ "${CG_INTERP:-0}" = 1 ] && echo "  demo interp-only   $(cg_per_frame "$d/kestrune" --input "$input" --interp-only)"
    [ -n "$mmc3" ] && echo "  MMC3 fixture       $(cg_per_frame "$d/kestrune-generic" "$mmc3" --no-save)"
    for row in "${boards[@]}"; do
      printf '  %-18s %s\n' "${row%%:*} board" "$(cg_per_frame "$d/kestrune-generic" "${row#*:}" --no-save)"
    done
  fi
done
