#!/usr/bin/env bash
# MMC5 on the whole machine through the headless runner: the register table
# of boards_mmc5.s read back through --mem-out for each PRG-RAM layout, the
# pictures of the nametable sources, extended attributes, 8x16 sprite sets,
# the split and a scanline IRQ probed pixel by pixel, the trace lines, save
# states taken mid-split and mid-IRQ, the battery file (PRG-NVRAM then
# ExRAM) and the sound channels measured from a WAV.
# Usage: boards_mmc5.sh <kestrune-generic> <fixtures dir> <e2e lib dir>
. "$(dirname "$0")/lib/e2e.sh"
set -u
bin=$1
fixtures=$2
lib=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! command -v ca65 >/dev/null || ! command -v ld65 >/dev/null; then
  e2e_missing "ca65/ld65 not found"
fi
build() {  # name, ca65 defines...
  local name=$1
  shift
  ca65 "$@" "$fixtures/boards_mmc5.s" -o "$tmp/$name.o" &&
    ld65 -C "$fixtures/boards_mmc5.cfg" "$tmp/$name.o" -o "$tmp/$name.nes" || {
    echo "FAIL build $name"
    exit 1
  }
}

# --- Register table: PRG modes x ROM/RAM x RAM layouts, CHR modes, $5130,
# 8x16 sets, multiplier, ExRAM as RAM. r0 = locked write; r1-r8 = $6001
# through windows 0-7 after writing $A0+v through each (60 = open bus);
# r9-r27 PRG banks and RAM written through $8000-$DFFF; r28-r33 CHR banks
# through $2007; r34-r37 product and ExRAM.
common="38 3A 3C 3F 08 0B 3C 3F 5A 0C 0E 12 3E 5C 02 06 0A 3E C3 33 17 1D 45 11 12 08 9D E5 00"
while read -r name shift battery windows; do
  build "regs_$name" -D SCENE=0 -D RAMSHIFT="$shift" -D BATTERY="$battery"
  "$bin" "$tmp/regs_$name.nes" --no-save --frames 10 --mem-frame 9 --mem-out "$tmp/regs_$name.txt" >"$tmp/regs_$name.out" 2>&1
  check_eq "regs $name: exit" 0 $?
  got=$(grep -E '^ram 03[02]0:' "$tmp/regs_$name.txt" | cut -c11- | tr '\n' ' ' | cut -c1-113)
  check_eq "regs $name: results" "00 $windows $common" "$got"
done <<'EOF'
8k 7 0 A3 A3 A3 A3 60 60 60 60
16k 8 0 A3 A3 A3 A3 A7 A7 A7 A7
32k 9 0 A0 A1 A2 A3 60 60 60 60
64k 10 0 A0 A1 A2 A3 A4 A5 A6 A7
8k+8k_nvram 0x77 1 A3 A3 A3 A3 A7 A7 A7 A7
EOF
# With volatile RAM and NVRAM, bit 2 clear reaches the NVRAM after the volatile 8 KB.
check_eq "8k+8k: NVRAM side" "wram 2000: 00 A3 00 00 00 5C" "$(grep '^wram 2000:' "$tmp/regs_8k+8k_nvram.txt" | cut -c1-28)"
check_eq "8k+8k: volatile side" "wram 0000: 00 A7" "$(grep '^wram 0000:' "$tmp/regs_8k+8k_nvram.txt" | cut -c1-16)"
check_eq "exram rows" 32 "$(grep -c '^exram' "$tmp/regs_8k.txt")"

# --- Battery: the file holds PRG-NVRAM then the 1 KB of ExRAM, and a second
# run starts with both (dumped at frame 0, before the program runs).
cp "$tmp/regs_8k+8k_nvram.nes" "$tmp/bat.nes"
"$bin" "$tmp/bat.nes" --save-file "$tmp/bat.sav" --frames 10 >"$tmp/bat.out" 2>&1
check_eq "battery: exit" 0 $?
check_eq "battery: size" 9216 "$(stat -c %s "$tmp/bat.sav" 2>/dev/null)"
check_eq "battery: NVRAM byte" a3 "$(od -An -tx1 -j1 -N1 "$tmp/bat.sav" | tr -d ' ')"
check_eq "battery: ExRAM byte" e5 "$(od -An -tx1 -j$((8192 + 16)) -N1 "$tmp/bat.sav" | tr -d ' ')"
"$bin" "$tmp/bat.nes" --save-file "$tmp/bat.sav" --frames 1 --mem-frame 0 --mem-out "$tmp/bat.txt" >"$tmp/bat2.out" 2>&1
check_eq "battery reload: NVRAM" "wram 2000: 00 A3" "$(grep '^wram 2000:' "$tmp/bat.txt" | cut -c1-16)"
check_eq "battery reload: ExRAM" "exram 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E5" \
  "$(grep '^exram' "$tmp/bat.txt" | head -1 | cut -c1-56)"

# --- Pictures. Each probe names its pixel and the palette colour it must show.
for s in 1 2 3 4; do
  build "scene$s" -D SCENE=$s
  "$bin" "$tmp/scene$s.nes" --no-save --frames 30 --screenshot "$tmp/scene$s.png" >"$tmp/scene$s.out" 2>&1
  check_eq "scene $s: exit" 0 $?
done
probe_out=$(python3 - "$lib" "$tmp" <<'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from png_probe import load, px
tmp = sys.argv[2]
rgb = {"16": (198, 53, 0), "2A": (54, 246, 51), "38": (219, 237, 123), "30": (255, 255, 255),
       "21": (102, 161, 255), "1A": (0, 166, 0), "25": (255, 101, 167)}
probes = [
    # $5105 = $E4: $2000 from CIRAM page 0 (tile 1, palette 0 colour 1).
    (1, 40, 30, "16", "CIRAM page 0 at the top"),
    (1, 200, 64, "16", "$5203 = 64: its own line still unscrolled"),
    (1, 200, 65, "2A", "after the IRQ: scrolled 128 right, CIRAM page 1 tile 2"),
    (1, 40, 100, "16", "scrolled left half still CIRAM page 0"),
    (1, 40, 160, "38", "$5105 = $E6 from the line-128 IRQ: ExRAM tile $55, palette 1"),
    (1, 40, 220, "30", "$5105 = $E7 from the line-192 IRQ: fill tile 5, fill palette 2"),
    (1, 200, 220, "2A", "right half keeps CIRAM page 1"),
    # ExRAM mode 1: left columns 4 KB bank 4 palette 0, right bank 9 palette 3.
    (2, 40, 100, "16", "extended attribute: bank 4, palette 0"),
    (2, 200, 100, "21", "extended attribute: bank 9, palette 3"),
    # 8x16 sprite at (96, 100) from set A bank $10; background from set B bank $21.
    (3, 99, 107, "1A", "sprite pixel from set A"),
    (3, 95, 107, "2A", "background beside it from set B"),
    (3, 30, 30, "2A", "background from set B"),
    # Split left of column 8: ExRAM tile $FF from 4 KB bank 5, palette 3.
    # Split scroll 4: screen line y shows split row y + 4; odd tile rows are tile $FE, colour 2.
    (4, 30, 27, "21", "split row 31: tile row 3"),
    (4, 30, 28, "25", "split row 32: tile row 4"),
    (4, 30, 100, "21", "split region, row 104: tile row 13"),
    (4, 63, 100, "21", "last split column"),
    (4, 64, 100, "16", "first column outside the split"),
    (4, 200, 100, "16", "main background"),
]
for scene, x, y, colour, what in probes:
    got = px(load(f"{tmp}/scene{scene}.png"), x, y)
    if got != rgb[colour]:
        print(f"FAIL scene {scene} ({x},{y}) {what}: expected colour {colour} {rgb[colour]} got {got}")
EOF
)
[ -z "$probe_out" ] || { echo "$probe_out"; fail=1; }

# --- Trace: lines only with DUD_MMC5_TRACE, hash lines equal either way.
"$bin" "$tmp/scene4.nes" --no-save --frames 8 --hash-out "$tmp/h_plain.txt" >/dev/null 2>"$tmp/plain.err"
DUD_MMC5_TRACE=1 "$bin" "$tmp/scene4.nes" --no-save --frames 8 --hash-out "$tmp/h_trace.txt" >/dev/null 2>"$tmp/trace.err"
check_eq "trace: none without the variable" 0 "$(grep -c '^M5 ' "$tmp/plain.err")"
check_eq "trace: hash lines equal" "$(md5sum <"$tmp/h_plain.txt")" "$(md5sum <"$tmp/h_trace.txt")"
bad=$(grep '^M5 ' "$tmp/trace.err" | grep -cvE '^M5 [0-9a-f]{4} fetch=[0-9]+ line=[0-9]+ frame=[01] repeats=[0-3] split=[01] y=[0-9]+ nt=[0-9]+$')
check_eq "trace: line format" 0 "$bad"
check_eq "trace: split reads seen" 1 "$(grep -q ' frame=1 .* split=1 ' "$tmp/trace.err" && echo 1)"

# --- Save states mid-split (scene 4) and mid-IRQ (scene 1, saved frames
# land anywhere in the frame): identical hash lines and pictures after a load.
for s in 1 4; do
  d="$tmp/rt$s"
  mkdir -p "$d"
  "$bin" "$tmp/scene$s.nes" --no-save --frames 40 --hash-out "$d/a.txt" --screenshot "$d/a.png" \
    --save-state "17:$d/s.state" --interp-only >"$d/a.out" 2>&1
  "$bin" "$tmp/scene$s.nes" --no-save --frames 40 --hash-out "$d/b.txt" --screenshot "$d/b.png" \
    --load-state "$d/s.state" --interp-only >"$d/b.out" 2>&1
  check_eq "state scene $s: hash lines" "$(tail -n +19 "$d/a.txt" | md5sum)" "$(md5sum <"$d/b.txt")"
  cmp -s "$d/a.png" "$d/b.png" || check_eq "state scene $s: picture" same different
done

# --- Sound: pulse 1 at period 253 (1789772.67 / (16 x 254) = 440.4 Hz, duty
# 2 = 50 %, halted, constant volume) and pulse 2 alone at period 126
# (880.8 Hz, duty 1 = 25 %), each over a constant PCM level. Each WAV is
# measured here, independently of the board code, and must match its
# reviewed golden byte for byte.
while read -r name defines hz duty; do
  # shellcheck disable=SC2086
  build "$name" -D SCENE=5 ${defines//_/ }
  "$bin" "$tmp/$name.nes" --no-save --frames 60 --wav-out "$tmp/$name.wav" >"$tmp/$name.out" 2>&1
  check_eq "$name: exit" 0 $?
  check_eq "$name: measured" ok "$(python3 "$lib/square_measure.py" "$tmp/$name.wav" "$hz" "$duty")"
  check_eq "$name: golden" "$(grep " $name\$" "$fixtures/boards_mmc5_sound.sha256" | cut -d' ' -f1)" \
    "$(sha256sum <"$tmp/$name.wav" | cut -d' ' -f1)"
done <<'EOF'
pulse1 -DPULSE=0 440.4 0.5
pulse2 -DPULSE=1_-DPCTRL=0x5F_-DPERIOD=126 880.8 0.25
pcm_read -DPCM=1 762 -
EOF
# PCM read mode: the program reads a ramp 1..255 and a closing 0 from
# $9100-$91FF in a loop (256 reads of 9 cycles, the jump back, the PCM IRQ
# the 0 raises and its handler: about 2350 cycles a pass, 762 Hz above),
# and its IRQ handler counts the IRQs at $0310.
"$bin" "$tmp/pcm_read.nes" --no-save --frames 60 --mem-frame 59 --mem-out "$tmp/pcm_read.txt" >/dev/null 2>&1
irqs=$(grep '^ram 0300:' "$tmp/pcm_read.txt" | cut -d' ' -f19)
[ -n "$irqs" ] && [ "$irqs" != 00 ] || check_eq "pcm_read: IRQs counted" "nonzero" "$irqs"

[ $fail -eq 0 ] && echo "boards_mmc5: all checks passed"
[ $fail -eq 0 ]
