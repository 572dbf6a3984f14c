#!/usr/bin/env bash
# A netplay launch record handed to this build of the game, which has no
# netplay provider: the hand-off refuses before any launcher window, answers
# in the status file beside the record and ends the program with exit code 2.
# An empty variable opens the launcher as usual.
# Usage: netplay_handoff.sh KESTRUNE ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
rom=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p x
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy QEL_BOOT_TIMING=1
unset KESTRUNE_NO_LAUNCHER
R="this build of the game cannot start a match it did not negotiate itself; update the game"

VORLAN_NETPLAY_LAUNCH="$work/x/rec" "$bin" "$rom" --config "$work/c.ini" >out.txt 2>err.txt
rc=$?
check_eq "refused hand-off exits 2" 2 "$rc"
check "reason on standard error" grep -qxF "netplay handoff: $R" err.txt
check_eq "status file" "{\"ok\":false,\"why\":\"$R\"}" "$(cat x/rec.status)"
check "status ends with a line feed" test "$(tail -c 1 x/rec.status | od -An -tx1 | tr -d ' ')" = "0a"
check "status is strict JSON" python3 -c 'import json,sys; d=json.loads(open(sys.argv[1],"rb").read().decode("utf-8")); sys.exit(0 if d=={"ok":False,"why":sys.argv[2]} else 1)' x/rec.status "$R"
check "no launcher window attempted" bash -c '! grep -q "vui:" err.txt'
check "no temporary left" bash -c '[ "$(ls x)" = "rec.status" ]'

# A link planted at the status name is replaced, not followed.
rm -f x/rec.status
echo "precious" >target
ln -s "$work/target" x/rec.status
VORLAN_NETPLAY_LAUNCH="$work/x/rec" "$bin" "$rom" --config "$work/c.ini" >out.txt 2>err.txt
check_eq "link target untouched" "precious" "$(cat target)"
check "link replaced by a file" test -f x/rec.status -a ! -L x/rec.status

# An empty variable: the launcher opens (the dummy driver then refuses its
# OpenGL window, which is not this test's concern).
rm -f x/rec.status
VORLAN_NETPLAY_LAUNCH= "$bin" "$rom" --config "$work/c.ini" >out.txt 2>err.txt
check "empty variable opens the launcher" grep -q "vui:run_window:enter" err.txt
check "no hand-off line" bash -c '! grep -q "netplay handoff" err.txt'
check "no status written" test ! -e x/rec.status
exit $fail
