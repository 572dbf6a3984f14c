#!/usr/bin/env bash
# The netplay lobby list under Xvfb with a scripted provider: a lobby hosted
# from France shows its flag in colour, an emoji in a lobby name is drawn in
# colour, and the status line of a server that cannot be reached is in the
# warning colour. This game's own launcher has no netplay: asking it for the
# netplay pages leaves the dashboard on screen.
# Usage: launcher_lobby.sh LAUNCHER_FIXTURE LAUNCHER DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
fixture=$(realpath "$1")
launcher=$(realpath "$2")
rom=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
xrun() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$@"; }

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
for view in ("netplay", "lobby", "netplay_mode"):
    shot = load(f"{d}/{view}.png")
    play_red = lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90
    expect(count(shot, 860, 690, 1050, 720, play_red) > 2000, f"view:{view}: the PLAY tile is still drawn")
    expect(count(shot, 141, 160, 306, 184, play_red) > 2000, f"view:{view}: the box art is still drawn")
sys.exit(1 if fails else 0)
PY
exit $fail
