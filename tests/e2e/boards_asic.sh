#!/usr/bin/env bash
# The Taito, Irem, Jaleco and Active Enterprises boards on the whole machine:
# boards_asic.s cartridges run a register table from CPU RAM and store what
# they read back (CPU and PPU) at $0300, compared through --mem-out; then
# save states on 48, 18 and 228 (counters left running) must give the same
# hash lines and pictures after a load.
# Usage: boards_asic.sh <kestrune-generic> <fixtures dir>
. "$(dirname "$0")/lib/e2e.sh"
set -u
bin=$1
fixtures=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! command -v ca65 >/dev/null || ! command -v ld65 >/dev/null; then
  e2e_missing "ca65/ld65 not found"
fi
# name, mapper, PRG KB, CHR KB, extra ca65 defines for the header
build() {
  local name=$1 mapper=$2 prg=$3 chr=$4
  shift 4
  mkdir -p "$tmp/$name"
  ca65 -D BOARD="$mapper" "$fixtures/boards_asic_code.s" -o "$tmp/$name/code.o" &&
    ld65 -C "$fixtures/boards_asic_code.cfg" "$tmp/$name/code.o" -o "$tmp/$name/boards_asic_code.bin" &&
    ca65 --bin-include-dir "$tmp/$name" -D MAPPER="$mapper" -D PRGKB="$prg" -D CHRKB="$chr" "$@" \
      "$fixtures/boards_asic.s" -o "$tmp/$name/rom.o" &&
    ld65 -C "$fixtures/boards_asic.cfg" -D __PRGSIZE__=$((prg * 1024)) -D __CHRSIZE__=$((chr * 1024)) \
      "$tmp/$name/rom.o" -o "$tmp/$name.nes" || {
    echo "FAIL build $name"
    exit 1
  }
}

# What each table reads back, in order (see the comments in boards_asic_code.s).
while read -r name mapper prg chr defines expected; do
  # shellcheck disable=SC2086
  build "$name" "$mapper" "$prg" "$chr" ${defines//_/ }
  "$bin" "$tmp/$name.nes" --no-save --frames 10 --mem-frame 9 --mem-out "$tmp/$name.txt" >"$tmp/$name.out" 2>&1
  check_eq "$name: exit" 0 $?
  got=$(grep '^ram 0300:' "$tmp/$name.txt" | cut -c11- | tr ' ' '\n' | head -n $(($(echo "$expected" | tr '_' '\n' | wc -l))) | paste -sd_)
  check_eq "$name: read back" "$expected" "$got"
done <<'TABLE'
x1017_552 552 128 128 -DNES2=1_-DRAM=7 02_1E_5A_00
x1017_82 82 128 128 -DNES2=0 02_11_00_33_00_11_06_09
x1005_80 80 128 128 -DNES2=0 08_44_44_7F_15
x1005_207 207 128 128 -DNES2=0 04_AB_CD_AB
tc0190_33 33 128 128 -DNES2=0 0A_06_1C_04_05_13
tc0690_48 48 128 128 -DNES2=0 0A_06_1C_04_05_13
g101_32 32 128 128 -DNES2=0 06_06_1C_42
h3001_65 65 128 128 -DNES2=0 0A_02_33
lrog017_77 77 128 32 -DNES2=0 08_04_05_04_5A_6B_00
ss88006_18 18 256 128 -DNES2=1_-DRAM=7 2A_3E_5A_5A_60_13
ae_228 228 1536 512 -DNES2=0 08_0C_08_80_C0_04
TABLE

# Save states with the counters running: identical hash lines and pictures.
for name in tc0690_48 ss88006_18 ae_228; do
  d="$tmp/rt_$name"
  mkdir -p "$d"
  "$bin" "$tmp/$name.nes" --no-save --frames 30 --hash-out "$d/a.txt" --screenshot "$d/a.png" \
    --save-state "13:$d/s.state" --interp-only >"$d/a.out" 2>&1
  "$bin" "$tmp/$name.nes" --no-save --frames 30 --hash-out "$d/b.txt" --screenshot "$d/b.png" \
    --load-state "$d/s.state" --interp-only >"$d/b.out" 2>&1
  check_eq "$name state: hash lines" "$(tail -n +15 "$d/a.txt" | md5sum)" "$(md5sum <"$d/b.txt")"
  check_eq "$name state: line count" 16 "$(wc -l <"$d/b.txt")"
  cmp -s "$d/a.png" "$d/b.png" || check_eq "$name state: picture" same different
done

[ $fail -eq 0 ] && echo "boards_asic: all checks passed"
[ $fail -eq 0 ]
