#!/usr/bin/env bash
# Compiled RAM views end to end: the fixture's game build (views compiled
# from an interpreted run's capture log) against --interp-only, its view list
# and events, and the generic build's empty list.
# Usage: ramview.sh <kestrune-ramview> <kestrune-generic> <ramview.nes>
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
generic=$2
rom=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bin" "$rom" --frames 600 --hash-out "$tmp/n.txt" --ram-view-list "$tmp/list.txt" --ring-out "$tmp/ring.txt" \
  >"$tmp/n.out" 2>"$tmp/n.err"
check_eq "views run exits 0" 0 $?
"$bin" "$rom" --frames 600 --hash-out "$tmp/i.txt" --interp-only >"$tmp/i.out" 2>&1
check_eq "interpreted run exits 0" 0 $?
check "hash lines identical with --interp-only" cmp -s "$tmp/n.txt" "$tmp/i.txt"
check "hash file has 600 lines" test "$(wc -l <"$tmp/n.txt")" -eq 600
check "views ran: RAM views N (x%) with N > 0" grep -qE '^  native: ROM [0-9]+ \([0-9.]+%\)  RAM views [1-9][0-9]* \([0-9.]+%\)$' "$tmp/n.out"
check "no view cycles with --interp-only" grep -qx '  native: ROM 0 (0.0%)  RAM views 0 (0.0%)' "$tmp/i.out"
check "the ram views statistics line" grep -qE '^  ram views: 4 compiled \(3 usable here\), [1-9][0-9]* entries, [1-9][0-9]* validated, [0-9]+ rejected, [1-9][0-9]* invalidated by stores, [1-9][0-9]* block exits after code stores, [1-9][0-9]* RAM instructions interpreted$' "$tmp/n.out"

# The list: the stack-page view is unusable, every other view is valid.
check_eq "list header" "# RAM views: index hash first-last entries folded-bytes runs state" "$(head -1 "$tmp/list.txt")"
check_eq "four views listed" 4 "$(grep -c '^view ' "$tmp/list.txt")"
check_eq "the stack-page view is unusable" "unusable" \
  "$(awk '$1 == "view" && $4 ~ /^01/ { print $8 }' "$tmp/list.txt")"
check_eq "the other views are valid" 3 "$(awk '$1 == "view" && $4 !~ /^01/ && $8 == "valid"' "$tmp/list.txt" | wc -l)"

# The self-patching routine stores into its own operand (every frame) and
# opcode (frames 128-255 of every 256): view.invalid at exactly those two
# bytes, all of the routine's own view, which then leaves at the next
# instruction (view.exit).
patched=$(awk '$1 == "view" && $4 ~ /^03/ { print $2 }' "$tmp/list.txt" | tail -1)
check "self-patching view listed" test -n "$patched"
check "view.exit events" grep -q 'view\.exit' "$tmp/ring.txt"
check "view.frame events" grep -q 'view\.frame' "$tmp/ring.txt"
check_eq "view.invalid only for the self-patching view" "view=$patched" \
  "$(grep 'view\.invalid' "$tmp/ring.txt" | grep -o 'view=[0-9]*' | sort -u | tr '\n' ' ' | sed 's/ $//')"
check_eq "two invalidating store addresses, both in that routine" 2 \
  "$(grep 'view\.invalid' "$tmp/ring.txt" | grep -o 'store=03[1-2][0-9A-F]' | sort -u | wc -l)"

# The generic build has no views: the list is its header line only.
"$generic" "$rom" --frames 2 --ram-view-list "$tmp/generic.txt" >"$tmp/g.out" 2>&1
check_eq "generic run exits 0" 0 $?
check_eq "generic list is the header only" "# RAM views: index hash first-last entries folded-bytes runs state" \
  "$(cat "$tmp/generic.txt")"
check "no RAM-view statistics without views" bash -c "! grep -q 'RAM views\|ram views' '$tmp/g.out'"

# Capture and miss logs are replaced whole; one that cannot be written is
# reported and the exit code is 2.
for opt in --capture-log --miss-log; do
  "$generic" "$rom" --frames 2 $opt "$tmp/missing/dir/log.txt" >"$tmp/f.out" 2>"$tmp/f.err"
  check_eq "$opt unwritable exits 2" 2 $?
  check_eq "$opt unwritable message" "cannot write $tmp/missing/dir/log.txt: No such file or directory" "$(cat "$tmp/f.err")"
done
"$generic" "$rom" --frames 30 --capture-log "$tmp/c.log" >/dev/null 2>&1
"$generic" "$rom" --frames 30 --capture-log "$tmp/c.log" >"$tmp/c2.out" 2>&1
check_eq "capture log merged over two runs exits 0" 0 $?
check "no temporary files left beside the logs" bash -c "[ \"\$(ls '$tmp' | grep -c tmp)\" -eq 0 ]"
exit $fail
