#!/usr/bin/env bash
# A public test ROM's own verdict, read from the --mem-out text of a game
# build's run with native code and of its --interp-only run, at every CPU/PPU
# alignment or at the ones named.
# Usage: public_result.sh <kestrune-NAME> <ROM> <status|parked> <frames> [alignments] [runner option...]
#   status: the $6000 protocol: 00 DE B0 61 once the suite passed.
#   parked: the older protocol without PRG-RAM: $F8 holds 01 once it passed.
#   alignments: comma-separated, 0,1,2,3 when not given.
#   runner options: added to every run (such as --ram-init zeros).
set -u
bin=$1
rom=$2
protocol=$3
frames=$4
aligns=${5:-0,1,2,3}
shift $(($# < 5 ? $# : 5))
opts=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
last=$((frames - 1))
for mode in native interp; do
  extra=()
  [ "$mode" = interp ] && extra=(--interp-only)
  for align in ${aligns//,/ }; do
    rm -f "$tmp/m.txt"
    "$bin" "$rom" --frames "$frames" --align "$align" "${extra[@]}" "${opts[@]}" --mem-out "$tmp/m.txt" --mem-frame "$last" \
      >"$tmp/out.txt" 2>&1 || { echo "FAIL $mode align $align: the run failed"; fails=$((fails + 1)); continue; }
    if [ "$protocol" = status ]; then
      got=$(awk '$1 == "wram" && $2 == "0000:" {print $3, $4, $5, $6}' "$tmp/m.txt")
      want="00 DE B0 61"
    else
      got=$(awk '$1 == "ram" && $2 == "00E0:" {print $27}' "$tmp/m.txt")
      want="01"
    fi
    if [ "$got" != "$want" ]; then
      echo "FAIL $mode align $align: result [$got], passing is [$want]"
      fails=$((fails + 1))
    elif [ "$mode" = native ] && ! grep -q '^mode=native .*native_cycles=[1-9]' "$tmp/out.txt"; then
      echo "FAIL $mode align $align: no cycle ran natively"
      fails=$((fails + 1))
    fi
  done
done
if [ $fails -eq 0 ]; then echo "$(basename "$rom"): passed natively and interpreted at alignments $aligns"; exit 0; fi
exit 1
