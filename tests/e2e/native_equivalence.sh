#!/usr/bin/env bash
# The game build with native code and with --interp-only must produce the
# same hash lines and the same WAV bytes.
# Usage: native_equivalence.sh <kestrune> <frames> [input file] [ROM] [extra option]
set -u
bin=$1
frames=$2
input=${3:-}
rom=${4:-}
extra=${5:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
args=(--frames "$frames")
[ -n "$input" ] && [ -f "$input" ] && args+=(--input "$input")
[ -n "$rom" ] && args+=("$rom")
[ -n "$extra" ] && args+=("$extra")
"$bin" "${args[@]}" --hash-out "$tmp/n.txt" --wav-out "$tmp/n.wav" >"$tmp/n.out" || { echo "native run failed"; exit 1; }
"$bin" "${args[@]}" --hash-out "$tmp/i.txt" --wav-out "$tmp/i.wav" --interp-only >"$tmp/i.out" || { echo "interpreted run failed"; exit 1; }
grep '^mode=' "$tmp/n.out"
# Everything but the statistics line (which names the mode) must match.
if ! diff <(grep -v '^mode=\|^  interpreted:' "$tmp/n.out") <(grep -v '^mode=\|^  interpreted:' "$tmp/i.out") >/dev/null; then
  echo "the runs printed different results:"
  diff <(grep -v '^mode=' "$tmp/n.out") <(grep -v '^mode=' "$tmp/i.out") | head -10
  exit 1
fi
if ! grep -q '^mode=native .*native_cycles=[1-9]' "$tmp/n.out"; then echo "no cycle ran natively"; exit 1; fi
cmp "$tmp/n.txt" "$tmp/i.txt" || { diff "$tmp/n.txt" "$tmp/i.txt" | head -4; exit 1; }
cmp "$tmp/n.wav" "$tmp/i.wav" || exit 1
echo "native and interpreted runs are identical over $frames frames"
