#!/usr/bin/env bash
# Konami VRC boards end to end on the fixture cartridges (tests/fixtures):
# - mapping: each board and submapper runs its table of register writes and
#   stores what it read at $0300+ next to what it should read at $0400+;
# - the VRC4 IRQ switches nametables on the scanline the counter predicts;
# - VRC6 and VRC7 sound: WAVs byte-equal to the goldens, which a separate
#   script measures from the samples alone; VRC7 submapper 1 is silent;
# - states: golden state texts for 24 and 85, round trips of 21, 24 and 73
#   with identical hash lines and pictures, and of 85 with equal memory,
#   picture and FM register copies and the note sounding at once.
# Usage: boards_vrc.sh <kestrune-generic> <fixture dir> <golden dir> <measure script> [--update]
. "$(dirname "$0")/lib/e2e.sh"
set -u
bin=$1
fx=$2
golden=$3
measure=$4
update=${5:-}
lib=$(dirname "$measure")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- mapping tables --------------------------------------------------------
for rom in "$fx"/map_*.nes; do
  name=$(basename "$rom" .nes)
  "$bin" "$rom" --no-save --frames 4 --mem-out "$tmp/$name.mem" --mem-frame 3 >/dev/null 2>"$tmp/$name.err"
  check_eq "$name: exit" 0 $?
  result=$(python3 - "$tmp/$name.mem" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    p = line.split()
    if p and p[0] == "ram":
        rows[int(p[1].rstrip(":"), 16)] = [int(v, 16) for v in p[2:]]
rd = lambda a: rows[a & ~31][a & 31]
n = rd(0x11)
if rd(0x10) != 0xA5 or n == 0:
    print("table did not run")
    sys.exit()
bad = ["#%d read %02X want %02X" % (i, rd(0x300 + i), rd(0x400 + i)) for i in range(n) if rd(0x300 + i) != rd(0x400 + i)]
print("; ".join(bad) if bad else "all %d reads match" % n)
PY
)
  case "$result" in
    all*) ;;
    *) check_eq "$name: reads" "all match" "$result" ;;
  esac
done

# --- VRC4 IRQ: the scroll change lands on scanline 121 ----------------------
"$bin" "$fx/irq_21_1.nes" --no-save --frames 10 --screenshot "$tmp/irq.png" >/dev/null 2>&1
check_eq "irq: exit" 0 $?
check_eq "irq: first scanline of the second nametable" 121 "$(python3 - "$lib" "$tmp/irq.png" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import png_probe
img = png_probe.load(sys.argv[2])
top = png_probe.px(img, 128, 0)
rows = [y for y in range(240) if png_probe.px(img, 128, y) != top]
# Every pixel of a row has the row's colour: the switch happens between lines.
uniform = all(png_probe.px(img, x, y) == png_probe.px(img, 0, y) for y in (120, 121) for x in range(0, 256, 8))
print(rows[0] if rows and rows == list(range(rows[0], 240)) and uniform else "none")
PY
)"

# --- sound ----------------------------------------------------------------
sound() {  # name, rom, frames
  "$bin" "$2" --no-save --frames "$3" --wav-out "$tmp/$1.wav" >/dev/null 2>&1
  check_eq "$1: exit" 0 $?
  if [ "$update" = "--update" ]; then
    cp "$tmp/$1.wav" "$golden/$1.wav"
  else
    cmp -s "$tmp/$1.wav" "$golden/$1.wav" || check_eq "$1: WAV equals the golden" same different
  fi
}
sound vrc6_sound "$fx/sound_24_0.nes" 200
sound vrc7_sound "$fx/sound_85_0.nes" 260
python3 "$measure" vrc6 "$golden/vrc6_sound.wav" || check_eq "vrc6 golden measured" ok miss
python3 "$measure" vrc7 "$golden/vrc7_sound.wav" || check_eq "vrc7 golden measured" ok miss
"$bin" "$fx/sound_85_1.nes" --no-save --frames 260 --wav-out "$tmp/vrc7_sub1.wav" >/dev/null 2>&1
python3 "$measure" silent "$tmp/vrc7_sub1.wav" || check_eq "vrc7 submapper 1 silent" yes no

# --- state texts ------------------------------------------------------------
for spec in "state_24 sound_24_0" "state_85 sound_85_0"; do
  set -- $spec
  "$bin" "$fx/$2.nes" --no-save --frames 41 --state-out "$tmp/$1.txt" --state-frame 40 >/dev/null 2>&1
  check_eq "$1: exit" 0 $?
  if [ "$update" = "--update" ]; then
    cp "$tmp/$1.txt" "$golden/$1.txt"
  else
    cmp -s "$tmp/$1.txt" "$golden/$1.txt" || { check_eq "$1: state text equals the golden" same different; diff "$golden/$1.txt" "$tmp/$1.txt" | head -6; }
  fi
done

# --- round trips --------------------------------------------------------------
# name, rom, save frame, frames
roundtrip() {
  local name=$1 rom=$2 at=$3 frames=$4
  local d="$tmp/rt_$name"
  mkdir -p "$d"
  "$bin" "$rom" --no-save --frames "$frames" --hash-out "$d/a.txt" --screenshot "$d/a.png" \
    --mem-out "$d/a.mem" --mem-frame $((frames - 1)) --state-out "$d/a.state" --state-frame $((frames - 1)) \
    --save-state "$at:$d/s.state" >"$d/a.out" 2>&1
  check_eq "$name: first run exit" 0 $?
  "$bin" "$rom" --no-save --frames "$frames" --hash-out "$d/b.txt" --screenshot "$d/b.png" \
    --mem-out "$d/b.mem" --mem-frame $((frames - 1)) --state-out "$d/b.state" --state-frame $((frames - 1)) \
    --wav-out "$d/b.wav" --load-state "$d/s.state" >"$d/b.out" 2>&1
  check_eq "$name: second run exit" 0 $?
  check_eq "$name: loaded line" "state: loaded $d/s.state, continuing at frame $((at + 1))" "$(grep '^state:' "$d/b.out")"
  cmp -s "$d/a.png" "$d/b.png" || check_eq "$name: final screenshot" same different
  cmp -s "$d/a.mem" "$d/b.mem" || check_eq "$name: memory" same different
}
roundtrip map21 "$fx/map_21_1.nes" 2 6
check_eq "map21: hash lines" "$(tail -n +4 "$tmp/rt_map21/a.txt" | md5sum)" "$(md5sum <"$tmp/rt_map21/b.txt")"
roundtrip irq21 "$fx/irq_21_1.nes" 5 12
check_eq "irq21: hash lines" "$(tail -n +7 "$tmp/rt_irq21/a.txt" | md5sum)" "$(md5sum <"$tmp/rt_irq21/b.txt")"
roundtrip sound24 "$fx/sound_24_0.nes" 30 60
check_eq "sound24: hash lines" "$(tail -n +32 "$tmp/rt_sound24/a.txt" | md5sum)" "$(md5sum <"$tmp/rt_sound24/b.txt")"
roundtrip map73 "$fx/map_73_0.nes" 2 6
check_eq "map73: hash lines" "$(tail -n +4 "$tmp/rt_map73/a.txt" | md5sum)" "$(md5sum <"$tmp/rt_map73/b.txt")"
# Board 85: the state carries the FM core's running state beside the
# register copies, so the hash lines (which cover the core) are the
# uninterrupted run's too, and the held note sounds on in the first frame
# after the load (frame 15: the first tone is keyed from frame 3 to 23).
roundtrip sound85 "$fx/sound_85_0.nes" 15 20
check_eq "sound85: hash lines" "$(tail -n +17 "$tmp/rt_sound85/a.txt" | md5sum)" "$(md5sum <"$tmp/rt_sound85/b.txt")"
check_eq "sound85: FM register copies" "$(grep '^cart.vrc7.reg' "$tmp/rt_sound85/a.state" | md5sum)" \
  "$(grep '^cart.vrc7.reg' "$tmp/rt_sound85/b.state" | md5sum)"
check_eq "sound85: note in the first frame" yes "$(python3 - "$tmp/rt_sound85/b.wav" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
x = struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:44 + (len(data) - 44) // 2 * 2])
first = x[:800]
print("yes" if max(first) - min(first) > 1000 else "no")
PY
)"

[ $fail -eq 0 ] && echo "VRC boards: all checks pass"
[ $fail -eq 0 ]
