#!/usr/bin/env bash
# Colour emoji in the launcher under Xvfb: a game's note with an emoji and a
# flag drawn in colour from the system's colour emoji font, plain text when
# the font is missing, and the one backend line of the real launcher.
# Usage: launcher_emoji.sh LAUNCHER_FIXTURE LAUNCHER
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
fixture=$(realpath "$1")
# A scenario with content leaves rom.cfg beside the program; the launcher
# names a remembered ROM that is gone, which would change what these
# scenarios show. They hold the program folder's lock: start without it.
rm -f "$(dirname "$fixture")/rom.cfg"
launcher=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
xrun() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$@"; }

# The identity card's note (y 378) ends in a grinning face and the F R flag.
mkdir -p "$work/font" "$work/nofont"
(cd "$work/font" && QEL_SCRIPT="wait:4;shot:$work/font.png;quit" xrun "$fixture" nds-identity "$work/font" \
  >/dev/null 2>"$work/font.err")
(cd "$work/nofont" && KESTRUNE_EMOJI_FONT=/nonexistent/emoji.ttf QEL_SCRIPT="wait:4;shot:$work/nofont.png;quit" \
  xrun "$fixture" nds-identity "$work/nofont" >/dev/null 2>"$work/nofont.err")
check_eq "backend with the font" "[vui] color emoji backend: freetype; flags: provider" \
  "$(grep '^\[vui\] color emoji' "$work/font.err")"
check_eq "backend without it" "[vui] color emoji backend: none; flags: provider" \
  "$(grep '^\[vui\] color emoji' "$work/nofont.err")"

# The real launcher: the backend line once, however often the fonts are built;
# its first picture does not wait for the emoji font, which is started, with
# the other fonts it seldom shows, on the pass after it.
mkdir -p "$work/real"
(cd "$work/real" && QEL_BOOT_TIMING=1 QEL_SMOKE_FRAMES=5 xrun "$launcher" "" "$work/real/config.ini" \
  >/dev/null 2>"$work/real.err")
check_eq "the real launcher names its backend once" 1 \
  "$(grep -c '^\[vui\] color emoji backend: freetype; flags: provider$' "$work/real.err")"
check_eq "the first picture comes before the emoji font and the complete fonts" \
  "vui:first_swap
[vui] color emoji backend
vui:fonts_complete" \
  "$(grep -oE 'vui:(first_swap|fonts_complete)$|^\[vui\] color emoji backend' "$work/real.err")"

python3 - "$work" <<'PY' || fail=1
import sys
from png_probe import load, count
d, fails = sys.argv[1], 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
yellow = lambda p: p[0] > 200 and p[1] > 150 and p[2] < 100
blue = lambda p: p[2] > 120 and p[0] < 80 and p[1] < 110
red = lambda p: p[0] > 170 and p[1] < 80 and p[2] < 90
font, nofont = load(f"{d}/font.png"), load(f"{d}/nofont.png")
band = (700, 533, 800, 559)  # the identity card's note, under the controller card
expect(count(font, *band, yellow) > 60, "the grinning face is drawn in colour")
expect(count(font, *band, blue) > 10 and count(font, *band, red) > 10, "the flag shows blue and red")
expect(count(nofont, *band, yellow) == 0, "without the font nothing is coloured")
sys.exit(1 if fails else 0)
PY
exit $fail
