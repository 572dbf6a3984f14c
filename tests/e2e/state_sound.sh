#!/usr/bin/env bash
# Save states carry the sound: a run that saves while a note sounds and a
# second run that loads the state give the first run's WAV from the save on,
# sample for sample, and its hash lines: for the 2A03 (the demo's music) and
# for the VRC7's FM synthesiser. A state without the sound sections (as
# older builds wrote them) still loads, its sound from rest; a mixer section
# holding what the mixer never could is refused.
# Usage: state_sound.sh <kestrune> <demo input> <kestrune-generic> <VRC fixture dir>
set -u
. "$(dirname "$0")/lib/e2e.sh"
demo_bin=$1
input=$2
bin=$3
fx=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Prints "<loud> <tail>": whether the uninterrupted WAV sounds in the last
# frame before the save (the note is held across it), and whether the
# continued WAV is exactly its tail.
compare_wavs() {  # a.wav b.wav
  python3 - "$1" "$2" <<'PY'
import struct, sys
a = open(sys.argv[1], "rb").read()[44:]
b = open(sys.argv[2], "rb").read()[44:]
n = len(a) - len(b)
x = struct.unpack("<%dh" % (n // 2), a[:n])[-735:] if n >= 1470 else (0,)
print("yes" if max(x) - min(x) > 1000 else "no", "yes" if len(b) > 0 and a[n:] == b else "no")
PY
}

# name, program, save frame, frames, options...
continued() {
  local name=$1 prog=$2 at=$3 frames=$4
  shift 4
  local d="$tmp/$name"
  mkdir -p "$d"
  "$prog" "$@" --frames "$frames" --hash-out "$d/a.txt" --wav-out "$d/a.wav" --save-state "$at:$d/s.state" \
    >"$d/a.out" 2>&1
  check_eq "$name: first run exit" 0 $?
  "$prog" "$@" --frames "$frames" --hash-out "$d/b.txt" --wav-out "$d/b.wav" --load-state "$d/s.state" \
    >"$d/b.out" 2>&1
  check_eq "$name: continued run exit" 0 $?
  check_eq "$name: hash lines" "$(tail -n +$((at + 2)) "$d/a.txt" | md5sum)" "$(md5sum <"$d/b.txt")"
  check_eq "$name: note held at the save, WAV is the uninterrupted one's tail" "yes yes" \
    "$(compare_wavs "$d/a.wav" "$d/b.wav")"
}

continued demo "$demo_bin" 150 240 --input "$input"
[ -f "$fx/sound_85_0.nes" ] && continued vrc7 "$bin" 15 40 "$fx/sound_85_0.nes" --no-save

# The state rewritten: without the sound sections, or with a NaN in the
# mixer's first filter value.
rewrite() {  # in out drop|nan
  python3 - "$1" "$2" "$3" <<'PY'
import math, struct, sys
data = open(sys.argv[1], "rb").read()
out, pos = bytearray(data[:32]), 32
while pos < len(data):
    tag, n = struct.unpack_from("<4sI", data, pos)
    body = bytearray(data[pos + 8:pos + 8 + n])
    pos += 8 + n
    if sys.argv[3] == "drop" and tag in (b"MIXR", b"VRC7"):
        continue
    if sys.argv[3] == "nan" and tag == b"MIXR":
        struct.pack_into("<d", body, 24, math.nan)
    out += struct.pack("<4sI", tag, n) + body
open(sys.argv[2], "wb").write(out)
PY
}
for name in demo vrc7; do
  d="$tmp/$name"
  [ -f "$d/s.state" ] || continue
  if [ $name = demo ]; then set -- "$demo_bin" --input "$input"; else set -- "$bin" "$fx/sound_85_0.nes" --no-save; fi
  at=$([ $name = demo ] && echo 150 || echo 15)
  frames=$([ $name = demo ] && echo 240 || echo 40)
  rewrite "$d/s.state" "$d/old.state" drop
  "$@" --frames "$frames" --hash-out "$d/c.txt" --wav-out "$d/c.wav" --load-state "$d/old.state" >/dev/null 2>&1
  check_eq "$name: state without the sound sections loads" 0 $?
  # The machine is the same; only the sound starts from rest. The 2A03's
  # hash lines do not cover the mixer; the VRC7's cover the FM core, which
  # the register copy alone does not bring back.
  [ $name = demo ] && check_eq "$name: without the sound sections, hash lines" "$(md5sum <"$d/b.txt")" \
    "$(md5sum <"$d/c.txt")"
  cmp -s "$d/b.wav" "$d/c.wav" && check_eq "$name: without the sound sections the sound starts from rest" \
    different same
  rewrite "$d/s.state" "$d/nan.state" nan
  "$@" --frames "$frames" --load-state "$d/nan.state" >/dev/null 2>"$d/err"
  check_eq "$name: NaN filter state refused" "2 --load-state $d/nan.state: invalid sound mixer state" \
    "$? $(cat "$d/err")"
done

[ $fail -eq 0 ] && echo "save states carry the sound: all checks pass"
exit $fail
