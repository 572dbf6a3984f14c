#!/usr/bin/env bash
# Launcher runs under Xvfb with Mesa: quit, frame limit, missing video,
# PLAY with the verified demo cartridge and a refused altered copy, and the
# dashboard checked by pixel probes on a screenshot.
# Usage: launcher_dashboard.sh LAUNCHER DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
launcher=$1
rom=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
run() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$launcher" "$@"; }

out=$(QEL_SCRIPT=quit run "$rom" "$work/config.ini" 2>"$work/err"); rc=$?
check_eq "quit exits 0" 0 "$rc"
check_eq "quit result line" "result=1 path= window_scale=3" "$out"
grep -q "^logical_width=" "$work/launcher-window.ini" && echo "ok window ini written" || { echo "FAIL window ini"; fail=1; }

out=$(QEL_SMOKE_FRAMES=3 run "$rom" "$work/config.ini" 2>/dev/null); rc=$?
check_eq "smoke frames exit 0" 0 "$rc"
check_eq "smoke frames quit" "result=1" "${out%% *}"

out=$(SDL_VIDEODRIVER=dummy "$launcher" "$rom" "$work/config.ini" 2>"$work/err"); rc=$?
check_eq "dummy video exits 2" 2 "$rc"
grep -q "^\[launcher\] SDL_CreateWindow failed: " "$work/err" && echo "ok create-window message" \
  || { echo "FAIL create-window message"; cat "$work/err"; fail=1; }

# PLAY sits at the footer's right edge: 1100x768 window, 24 padding, 210x46 button.
play="click:957,706"
out=$(QEL_SCRIPT="wait:3;shot:$work/ok.png;$play" run "$rom" "$work/config.ini" 2>/dev/null); rc=$?
check_eq "play exits 0" 0 "$rc"
check_eq "play returns the verified ROM" "result=0 path=$rom window_scale=3" "$out"

# One PRG byte changed: not recognized, PLAY disabled, the click falls through.
cp "$rom" "$work/changed.nes"
printf '\xA5' | dd of="$work/changed.nes" bs=1 seek=100 conv=notrunc status=none
out=$(QEL_SCRIPT="wait:3;shot:$work/bad.png;$play;wait:3" run "$work/changed.nes" "$work/config2.ini" 2>/dev/null); rc=$?
check_eq "altered ROM cannot play" "result=1" "${out%% *}"

# The very first picture shown is a finished one: the player card drawn
# (its pad picture) and nothing cut off at a size the window had before.
QEL_SCRIPT="shot:$work/first.png;quit" run "$rom" "$work/config3.ini" >/dev/null 2>&1
python3 - "$work/first.png" <<'PY' || fail=1
import sys
from png_probe import load, count
first = load(sys.argv[1])
grey = lambda p: min(p) > 150 and max(p) - min(p) < 30
red = lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90
checks = [(first[:2] == (1100, 768), "first picture is the 1100x768 drawable"),
          (count(first, 700, 225, 800, 290, grey) > 500, "first picture holds the player card's pad"),
          (count(first, 860, 690, 1050, 720, red) > 2000, "first picture holds the PLAY tile"),
          (count(first, 1056, 690, 1060, 720, red) > 100, "first picture reaches the PLAY tile's right end")]
for ok, what in checks: print(("ok " if ok else "FAIL ") + what)
sys.exit(0 if all(ok for ok, _ in checks) else 1)
PY

python3 - "$work/ok.png" "$work/bad.png" <<'PY' || fail=1
import sys
from png_probe import load, px, count
ok, bad, fails = load(sys.argv[1]), load(sys.argv[2]), 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
expect(ok[:2] == (1100, 768), "screenshot is the 1100x768 drawable")
red = lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90
green = lambda p: p[1] > 150 and p[0] < 140
amber = lambda p: p[0] > 180 and p[1] > 120 and p[2] < 110
expect(count(ok, 860, 690, 1050, 720, red) > 2000, "enabled PLAY tile is drawn in the accent red")
expect(count(ok, 150, 370, 300, 392, green) > 40, "verdict line is green when verified")
expect(count(bad, 140, 138, 310, 160, amber) > 40, "verdict line is amber at the card top when not recognized")
expect(count(bad, 141, 160, 306, 184, red) < 100, "no room for box art above the notice")
expect(count(ok, 141, 160, 306, 184, red) > 2000, "box art band drawn")
def mean_red(img):
    vals = [px(img, x, y)[0] for y in range(690, 722) for x in range(860, 1050)]
    return sum(vals) / len(vals)
def whitest(img):  # the label's brightest pixel: min channel, so red never counts
    return max(min(px(img, x, y)) for y in range(695, 718) for x in range(920, 1000))
print("PLAY tile mean red: enabled %.1f, disabled %.1f" % (mean_red(ok), mean_red(bad)))
expect(mean_red(bad) < 0.92 * mean_red(ok), "disabled PLAY tile is drawn dimmer")
expect(mean_red(bad) > 0.4 * mean_red(ok), "disabled PLAY tile is still drawn")
print("PLAY label whitest: enabled %d, disabled %d" % (whitest(ok), whitest(bad)))
expect(whitest(bad) < 0.92 * whitest(ok), "disabled PLAY label is dimmed with the tile")
sys.exit(1 if fails else 0)
PY
exit $fail
