#!/usr/bin/env bash
# Large MMC3 cartridges run natively: the game builds of the 256 KB and the
# 512 KB fixture (translated with the miss log of one interpreted run) run at
# least 90% of their CPU cycles natively with hash lines and sound identical
# to --interp-only; the generator on the vectors alone already translates
# the fixed banks at the top of the ROM and names what it could not follow.
# Usage: native_mmc3_big.sh <kestrune-nativegen> (<game build> <its ROM>)...
set -u
. "$(dirname "$0")/lib/e2e.sh"
gen=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
frames=300

while [ $# -ge 2 ]; do
  bin=$1
  rom=$2
  shift 2
  name=$(basename "$rom" .nes)
  "$bin" "$rom" --frames $frames --hash-out "$tmp/$name.n.txt" --wav-out "$tmp/$name.n.wav" >"$tmp/$name.n.out" 2>&1
  check_eq "$name: native run exits 0" 0 $?
  "$bin" "$rom" --frames $frames --hash-out "$tmp/$name.i.txt" --wav-out "$tmp/$name.i.wav" --interp-only \
    >"$tmp/$name.i.out" 2>&1
  check_eq "$name: interpreted run exits 0" 0 $?
  check "$name: hash lines identical with --interp-only" cmp -s "$tmp/$name.n.txt" "$tmp/$name.i.txt"
  check "$name: WAV bytes identical with --interp-only" cmp -s "$tmp/$name.n.wav" "$tmp/$name.i.wav"
  check_eq "$name: $frames hash lines" $frames "$(wc -l <"$tmp/$name.n.txt")"
  share=$(sed -n 's/^mode=native frames=[0-9]* cycles=[0-9]* native_cycles=[0-9]* (\([0-9.]*\)%).*$/\1/p' \
    "$tmp/$name.n.out")
  grep '^mode=' "$tmp/$name.n.out"
  check "$name: at least 90% of the cycles native (got ${share:-none}%)" \
    awk -v s="${share:-0}" 'BEGIN { exit !(s + 0 >= 90) }'
  check "$name: no native cycles with --interp-only" grep -q '^mode=interp-only .* native_cycles=0 ' "$tmp/$name.i.out"

  # Without a miss log: the vectors lie in the last bank, far above 128 KB,
  # and the descent from them is translated; the routines it cannot reach
  # (calls into windows the game switches) are counted, not dropped silently.
  mkdir -p "$tmp/$name.gen"
  "$gen" --rom "$rom" --out "$tmp/$name.gen" >"$tmp/$name.gen.out" 2>&1
  check_eq "$name: generator exits 0" 0 $?
  check "$name: the fixed banks are translated from the vectors" \
    grep -qE "^kestrune-nativegen: .*: [1-9][0-9]* instructions translated, 0 left to the interpreter" "$tmp/$name.gen.out"
  check "$name: what the descent could not follow is counted" \
    grep -qE '^kestrune-nativegen: not followed: [1-9][0-9]* transfers? into a window whose page is not known there' \
    "$tmp/$name.gen.out"
done
check_eq "every build came with its ROM" 0 $#
exit $fail
