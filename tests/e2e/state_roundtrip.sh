#!/usr/bin/env bash
# Save-state round trips through the headless runner: a run that saves after
# frame F and a second run that loads that file must give the same hash
# lines and the same final screenshot as the first run from frame F+1 on,
# for NROM, MMC1 (CHR-RAM) and MMC3 (CHR-RAM, scanline IRQ), NTSC and PAL,
# with and without a Zapper. Then the refusals a user meets on the command
# line. Usage: state_roundtrip.sh <kestrune-generic> <roms dir> <fixtures dir> [demo.nes]
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
roms=$2
fixtures=$3
demo=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mmc3=""
if command -v ca65 >/dev/null && command -v ld65 >/dev/null; then
  ca65 "$fixtures/state_mmc3.s" -o "$tmp/mmc3.o" && ld65 -C "$fixtures/state_mmc3.cfg" "$tmp/mmc3.o" -o "$tmp/mmc3.nes" &&
    mmc3="$tmp/mmc3.nes"
fi
[ -n "$mmc3" ] || e2e_lacks "ca65/ld65 not found: the MMC3 round trips"

printf '0 120 100 0\n30 64 64 1\n40 64 64 0\n90 200 20 1\n110 -1 -1 0\n' >"$tmp/aim.txt"

# name, rom, save frame, frames, extra options...
roundtrip() {
  local name=$1 rom=$2 at=$3 frames=$4
  shift 4
  local d="$tmp/$name"
  mkdir -p "$d"
  "$bin" "$rom" --no-save --frames "$frames" --hash-out "$d/a.txt" --screenshot "$d/a.png" \
    --save-state "$at:$d/s.state" "$@" >"$d/a.out" 2>&1
  check_eq "$name: first run exit" 0 $?
  check_eq "$name: saved line" "state: saved $d/s.state after frame $at" "$(grep '^state:' "$d/a.out")"
  "$bin" "$rom" --no-save --frames "$frames" --hash-out "$d/b.txt" --screenshot "$d/b.png" \
    --load-state "$d/s.state" "$@" >"$d/b.out" 2>&1
  check_eq "$name: second run exit" 0 $?
  check_eq "$name: loaded line" "state: loaded $d/s.state, continuing at frame $((at + 1))" "$(grep '^state:' "$d/b.out")"
  check_eq "$name: hash lines" "$(tail -n +$((at + 2)) "$d/a.txt" | md5sum)" "$(md5sum <"$d/b.txt")"
  check_eq "$name: hash line count" $((frames - at - 1)) "$(wc -l <"$d/b.txt")"
  cmp -s "$d/a.png" "$d/b.png" || check_eq "$name: final screenshot" same different
  check_eq "$name: mode line" "$(grep '^mode=' "$d/a.out" | cut -d' ' -f1-3)" "$(grep '^mode=' "$d/b.out" | cut -d' ' -f1-3)"
}

nrom="$roms/accuracycoin/AccuracyCoin.nes"
mmc1="$roms/blargg/instr_test-v5/official_only.nes"
if [ -f "$nrom" ] && [ -f "$mmc1" ]; then
  roundtrip nrom_ntsc "$nrom" 99 160 --interp-only
  roundtrip nrom_pal "$nrom" 77 140 --interp-only --region pal --align 3
  roundtrip nrom_zapper "$nrom" 50 120 --interp-only --zapper-port 2 --zapper-input "$tmp/aim.txt"
  roundtrip mmc1_ntsc "$mmc1" 120 200 --interp-only --align 2
else
  e2e_lacks "public test ROMs not found at $roms: the NROM and MMC1 round trips"
fi
if [ -n "$demo" ]; then
  if [ -f "$demo" ]; then
    roundtrip mmc1_demo "$demo" 99 200 && roundtrip mmc1_demo_pal "$demo" 60 130 --region pal
  else
    e2e_lacks "$demo not built: the demo's round trips"
  fi
fi
if [ -n "$mmc3" ]; then
  roundtrip mmc3_ntsc "$mmc3" 45 120 --align 1
  roundtrip mmc3_pal "$mmc3" 45 120 --region pal --align 4
  roundtrip mmc3_zapper "$mmc3" 45 120 --zapper-port 1 --zapper-input "$tmp/aim.txt"

  # Refusals: the message on standard error and exit code 2.
  d="$tmp/mmc3_ntsc"
  if [ -f "$nrom" ]; then
    "$bin" "$nrom" --no-save --frames 1 --load-state "$d/s.state" >/dev/null 2>"$tmp/err"
    check_eq "other rom: exit" 2 $?
    check_eq "other rom: text" "--load-state $d/s.state: save state of another program" "$(cat "$tmp/err")"
  fi
  "$bin" "$mmc3" --no-save --frames 1 --region pal --load-state "$d/s.state" >/dev/null 2>"$tmp/err"
  check_eq "ntsc state on pal: exit" 2 $?
  check_eq "ntsc state on pal: text" \
    "--load-state $d/s.state: save state has incompatible region or invalid clock phase" "$(cat "$tmp/err")"
  head -c 31 "$d/s.state" >"$tmp/short.state"
  "$bin" "$mmc3" --no-save --frames 1 --load-state "$tmp/short.state" >/dev/null 2>"$tmp/err"
  check_eq "short file: text" "--load-state $tmp/short.state: not a save state" "$(cat "$tmp/err")"
  "$bin" "$mmc3" --no-save --frames 1 --load-state "$tmp/none.state" >/dev/null 2>"$tmp/err"
  check_eq "no file: text" "--load-state $tmp/none.state: no save state there" "$(cat "$tmp/err")"

  # A failed scheduled save stops the run with exit code 2, yet the battery
  # memory of the frames run is still written.
  "$bin" "$mmc3" --save-file "$tmp/b.sav" --frames 60 --save-state "10:$tmp/no/dir/x.state" >"$tmp/out" 2>"$tmp/err"
  check_eq "failed save: exit" 2 $?
  check_eq "failed save: text" "--save-state $tmp/no/dir/x.state: cannot write the save state file: No such file or directory" \
    "$(cat "$tmp/err")"
  check_eq "failed save: no mode line" "" "$(grep '^mode=' "$tmp/out")"
  [ -f "$tmp/b.sav" ] || check_eq "failed save: battery save written" yes no

  # Saving twice to one path replaces the file and leaves no temporary name.
  "$bin" "$mmc3" --no-save --frames 12 --save-state "5:$tmp/twice.state" --save-state "10:$tmp/twice.state" \
    >/dev/null 2>&1
  check_eq "twice: exit" 0 $?
  check_eq "twice: files" "twice.state" "$(cd "$tmp" && ls twice.state*)"
fi

[ $fail -eq 0 ] && echo "all save-state round trips passed"
[ $fail -eq 0 ]
