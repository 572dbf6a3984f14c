#!/usr/bin/env bash
# The netplay lobby list under Xvfb with a scripted provider: a lobby hosted
# from France shows its flag in colour, an emoji in a lobby name is drawn in
# colour, and the status line of a server that cannot be reached is in the
# warning colour. The room of the scripted provider, as host and as guest,
# and a Join from the list into the room and Leave back out. This game's own launcher has no netplay: asking it for the
# netplay pages leaves the dashboard on screen.
# Usage: launcher_lobby.sh LAUNCHER_FIXTURE LAUNCHER DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
fixture=$(realpath "$1")
# A scenario with content leaves rom.cfg beside the program; the launcher
# names a remembered ROM that is gone, which would change what these
# scenarios show. They hold the program folder's lock: start without it.
rm -f "$(dirname "$fixture")/rom.cfg"
launcher=$(realpath "$2")
rom=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
xrun() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$@"; }

# The rooms first: with the game's ROM in their folders they leave it
# remembered beside the program, so the room joined below needs no prompt.
for who in host guest; do
  mkdir -p "$work/room-$who"
  cp "$rom" "$work/room-$who/game.nes"
  (cd "$work/room-$who" && QEL_SCRIPT="wait:4;shot:$work/room-$who.png;quit" \
    xrun "$fixture" "netplay-room-$who" "$work/room-$who" >"$work/room-$who.out" 2>"$work/room-$who.err")
  check_eq "the $who room run ends as a quit" "result=1" "$(head -n 1 "$work/room-$who.out")"
done

# Join the first lobby from the list, then leave its room.
mkdir -p "$work/join"
(cd "$work/join" && QEL_SCRIPT="view:netplay;wait:4;click:701,215;wait:4;shot:$work/joined.png;click:98,706;wait:4;shot:$work/left.png;quit" \
  xrun "$fixture" netplay-lobbies "$work/join" >"$work/join.out" 2>"$work/join.err")
check_eq "Join calls join with the lobby's id" 1 "$(grep -c '^call join fr-1$' "$work/join.out")"
check_eq "Leave Lobby calls leave" 1 "$(grep -c '^call leave$' "$work/join.out")"

# The lobby list of the fixture's provider (1100x768 window).
mkdir -p "$work/list"
(cd "$work/list" && QEL_SCRIPT="view:netplay;wait:4;shot:$work/list.png;quit" \
  xrun "$fixture" netplay-lobbies "$work/list" >"$work/list.out" 2>"$work/list.err")
check_eq "the list run ends as a quit" "result=1" "$(head -n 1 "$work/list.out")"
check_eq "the list connects once" 1 "$(grep -c '^call connect$' "$work/list.out")"

# This game's launcher: every netplay view leaves the dashboard drawn.
for view in netplay lobby netplay_mode; do
  mkdir -p "$work/$view"
  (cd "$work/$view" && QEL_SCRIPT="wait:2;view:$view;wait:3;shot:$work/$view.png;quit" \
    xrun "$launcher" "$rom" "$work/$view/config.ini" >"$work/$view.out" 2>"$work/$view.err")
  check_eq "view:$view ends as a quit" "result=1" "$(cut -d' ' -f1 "$work/$view.out")"
done

python3 - "$work" <<'PY' || fail=1
import sys
from png_probe import load, count
d, fails = sys.argv[1], 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
blue = lambda p: p[2] > 100 and p[0] < 40 and p[1] < 80
white = lambda p: p[0] > 200 and p[1] > 200 and p[2] > 200
red = lambda p: p[0] > 170 and p[1] < 60 and p[2] < 70
yellow = lambda p: p[0] > 200 and p[1] > 150 and p[2] < 100
amber = lambda p: p[0] > 200 and 140 < p[1] < 210 and p[2] < 110
img = load(f"{d}/list.png")
flag = (22, 204, 48, 226)  # the first lobby's flag cell
expect(count(img, *flag, blue) > 15, "the French flag has its blue band")
expect(count(img, *flag, white) > 15, "the French flag has its white band")
expect(count(img, *flag, red) > 15, "the French flag has its red band")
expect(count(img, 86, 236, 114, 260, yellow) > 40, "the emoji in the second lobby's name is drawn in colour")
expect(count(img, 22, 142, 230, 160, amber) > 60, "the status line is in the warning colour")
near = lambda c: (lambda p: all(abs(p[i] - c[i]) <= 8 for i in range(3)))
leave_red = near((184, 51, 61))
play_red = lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90
joined, left = load(f"{d}/joined.png"), load(f"{d}/left.png")
expect(count(joined, 30, 690, 168, 724, leave_red) > 1500, "the room's Leave Lobby is drawn in its red")
expect(count(left, 30, 690, 168, 724, leave_red) < 100, "Leave Lobby is gone after leaving")
heading = lambda p: p[0] > 150 and p[1] < 80 and p[2] < 80
expect(count(left, 762, 116, 884, 134, heading) > 30, "Leave returns to the list (PLAYERS ONLINE)")
expect(count(joined, 762, 116, 884, 134, heading) < 5, "the joined room has no online list")
host, guest = load(f"{d}/room-host.png"), load(f"{d}/room-guest.png")
expect(count(host, 852, 686, 1062, 728, play_red) > 2000, "the host's room has its PLAY tile")
expect(count(guest, 852, 686, 1062, 728, play_red) < 200, "a guest waits for the host instead")
for name, img in (("host", host), ("guest", guest)):
    expect(count(img, 806, 198, 828, 220, yellow) > 20, f"{name}: the emoji in the chat is drawn in colour")
boot = lambda p: p[0] > 120 and p[0] > p[2] + 40
expect(count(host, 620, 228, 648, 254, boot) > count(guest, 620, 228, 648, 254, boot) + 10,
       "the host's kick boot is drawn brighter than a guest's dimmed one")
for view in ("netplay", "lobby", "netplay_mode"):
    shot = load(f"{d}/{view}.png")
    play_red = lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90
    expect(count(shot, 860, 690, 1050, 720, play_red) > 2000, f"view:{view}: the PLAY tile is still drawn")
    expect(count(shot, 141, 160, 306, 184, play_red) > 2000, f"view:{view}: the box art is still drawn")
sys.exit(1 if fails else 0)
PY
exit $fail
