#!/usr/bin/env bash
# Golden texts of the headless outputs for a tiny fixture cartridge: the
# state text, the event ring, the hash lines in full; the memory text and the
# bus trace by their first lines and a SHA-256 of the whole.
# Usage: golden_dumps.sh <kestrune-generic> <fixture.nes> <golden dir> [--update]
set -u
bin=$1
rom=$2
golden=$3
update=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$bin" "$rom" --frames 6 --state-out "$tmp/state.txt" --state-frame 5 --mem-out "$tmp/mem.txt" --mem-frame 5 \
  --trace-frame 2 --trace-out "$tmp/trace.txt" --ring-out "$tmp/ring.txt" --hash-out "$tmp/hash.txt" \
  >/dev/null || { echo "run failed"; exit 1; }
head -40 "$tmp/mem.txt" >"$tmp/mem_head.txt"
head -60 "$tmp/trace.txt" >"$tmp/trace_head.txt"
(cd "$tmp" && sha256sum mem.txt trace.txt) >"$tmp/sums.txt"
files="state.txt ring.txt hash.txt mem_head.txt trace_head.txt sums.txt"
if [ "$update" = "--update" ]; then
  mkdir -p "$golden"
  for f in $files; do cp "$tmp/$f" "$golden/$f"; done
  echo "goldens written to $golden"
  exit 0
fi
fails=0
for f in $files; do
  if ! cmp -s "$tmp/$f" "$golden/$f"; then
    echo "FAIL $f differs from the golden:"
    diff "$golden/$f" "$tmp/$f" | head -6
    fails=$((fails + 1))
  fi
done
[ $fails -eq 0 ] && echo "golden dumps: all match"
[ $fails -eq 0 ]
