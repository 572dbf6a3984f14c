#!/usr/bin/env bash
# The mods manager under Xvfb, through launcher_fixture's mods scenario (a
# table of two features whose switches are logged, and a commit that runs on
# the mod worker): "Mods" opens page 4, a feature's checkbox reaches the
# table, and PLAY waits in the "Preparing game" window for the commit, then
# plays. The commit finishes once the waiting window's screenshot exists, so
# the picture is taken while it shows.
# Usage: launcher_mods.sh LAUNCHER_FIXTURE
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
fixture=$(realpath "$1")
# A scenario with content leaves rom.cfg beside the program; the launcher
# names a remembered ROM that is gone, which would change what these
# scenarios show. They hold the program folder's lock: start without it.
rm -f "$(dirname "$fixture")/rom.cfg"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
run() {
  mkdir -p "$2"
  printf 'NES\032' >"$2/game.nes"
  (cd "$2" && xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" env PATH=/nonexistent "$fixture" "$1" "$2" 2>>"$work/err")
}

# 1100x768 window: "Mods" at (1006,47) in the top bar; on page 4 the
# Widescreen row's checkbox at (65,357); PLAY at (957,706).
d=$work/page
out=$(QEL_SCRIPT="wait:3;click:1006,47;wait:3;shot:$work/page.png;click:65,357;wait:3;shot:$work/checked.png;quit" \
  run mods "$d")
check_eq "the page run quits" "result=1" "$(echo "$out" | grep '^result=')"
check_eq "the checkbox switches the feature on" "call enable_feature fixture-pack widescreen 1" \
  "$(echo "$out" | grep '^call enable_feature')"
check_eq "nothing is committed before PLAY" "" "$(echo "$out" | grep '^call commit')"

d=$work/play
# The frames after the shot only bound the run: it ends as soon as it plays.
# The bar slides with the clock and is out of sight for a moment of each
# sweep: two shots, far enough apart that it shows in at least one.
out=$(QEL_SCRIPT="wait:3;click:957,706;wait:3;shot:$work/waiting.png;wait:60;shot:$work/waiting2.png;wait:3000" run mods "$d")
check_eq "PLAY plays once the commit is done" "result=0" "$(echo "$out" | grep '^result=')"
check_eq "the commit gets the content" "call commit game.nes" "$(echo "$out" | grep '^call commit')"
check_eq "the chosen content is handed back" "content=game.nes" "$(echo "$out" | grep '^content=')"

python3 - "$work" <<'PY' || fail=1
import sys
from png_probe import load, count
d, fails = sys.argv[1], 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
red = lambda p: p[0] > 170 and p[1] < 90 and p[2] < 90
bright = lambda p: min(p) > 200
page, checked, waiting = load(f"{d}/page.png"), load(f"{d}/checked.png"), load(f"{d}/waiting.png")
waiting2 = load(f"{d}/waiting2.png")
expect(count(page, 30, 120, 52, 144, red) > 40, "page 4 opens with the Features view chosen")
expect(count(page, 54, 286, 76, 310, red) > 15, "the switched-on feature's box is ticked")
expect(count(page, 54, 346, 76, 370, red) == 0, "Widescreen starts off")
expect(count(checked, 54, 346, 76, 370, red) > 15, "the click ticks Widescreen")
yellow = lambda p: p[0] > 200 and p[1] > 150 and p[2] < 80
expect(count(waiting, 340, 280, 760, 480, bright) > 200, "the waiting window's texts are drawn")
expect(max(count(w, 364, 386, 736, 398, yellow) for w in (waiting, waiting2)) > 50, "its progress bar runs")
expect(count(waiting, 850, 686, 1060, 728, red) == 0, "the launcher frame gives way to the waiting window")
sys.exit(1 if fails else 0)
PY
exit $fail
