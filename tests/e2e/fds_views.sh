#!/usr/bin/env bash
# RAM views over the disk system's RAM end to end: the disk build's views
# (compiled from an interpreted run's capture log) run natively with hash
# lines identical to --interp-only, every view lies in $6000-$DFFF, and the
# routine that patches its own operand through the disk RAM write leaves its
# view.
# Usage: fds_views.sh <kestrune-fdsviews> <views.fds> <stand-in BIOS>
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
disk=$2
bios=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bin" "$disk" --fds-bios "$bios" --frames 300 --hash-out "$tmp/n.txt" --ram-view-list "$tmp/list.txt" \
  --ring-out "$tmp/ring.txt" >"$tmp/n.out" 2>"$tmp/n.err"
check_eq "views run exits 0" 0 $?
"$bin" "$disk" --fds-bios "$bios" --frames 300 --hash-out "$tmp/i.txt" --interp-only >"$tmp/i.out" 2>&1
check_eq "interpreted run exits 0" 0 $?
check "hash lines identical with --interp-only" cmp -s "$tmp/n.txt" "$tmp/i.txt"
check "hash file has 300 lines" test "$(wc -l <"$tmp/n.txt")" -eq 300
check "views ran: RAM views N (x%) with N > 0" grep -qE '^  native: ROM 0 \([0-9.]+%\)  RAM views [1-9][0-9]* \([0-9.]+%\)$' "$tmp/n.out"
check "the ram views statistics line: every view usable on the disk system" grep -qE \
  '^  ram views: ([0-9]+) compiled \(\1 usable here\), [1-9][0-9]* entries, [1-9][0-9]* validated, [0-9]+ rejected, [1-9][0-9]* invalidated by stores, [1-9][0-9]* block exits after code stores, [0-9]+ RAM instructions interpreted$' \
  "$tmp/n.out"

check_eq "list header" "# RAM views: index hash first-last entries folded-bytes runs state" "$(head -1 "$tmp/list.txt")"
check "views listed" test "$(grep -c '^view ' "$tmp/list.txt")" -ge 2
check_eq "every view lies in disk RAM" 0 \
  "$(awk '$1 == "view" { split($4, r, "-"); if (r[1] < "6000" || r[1] > "DFFF" || r[2] < "6000" || r[2] > "DFFF") n++ } END { print n + 0 }' "$tmp/list.txt")"
check "a view of the boot file at \$6000 is valid" bash -c "awk '\$1 == \"view\" && \$4 ~ /^6/ && \$8 == \"valid\"' '$tmp/list.txt' | grep -q ."
patched=$(awk '$1 == "view" && $4 ~ /^C0/ && $8 != "unusable" { print $2 }' "$tmp/list.txt" | head -1)
check "a view of the routine at \$C000" test -n "$patched"
check "no view is unusable" bash -c "! grep -q unusable '$tmp/list.txt'"
check "view.valid events in disk RAM" grep -qE 'view\.valid .*pc=(6|C)' "$tmp/ring.txt"
check "view.exit events" grep -q 'view\.exit' "$tmp/ring.txt"
check_eq "view.invalid only at the patched operand" "store=C00" \
  "$(grep 'view\.invalid' "$tmp/ring.txt" | grep -o 'store=[0-9A-F]*' | sort -u | cut -c1-9 | sort -u | tr '\n' ' ' | sed 's/ $//')"
exit $fail
