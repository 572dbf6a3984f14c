#!/usr/bin/env bash
# The launcher under Xvfb where it used to fall short: the controller page
# of every console profile inside the smallest window (820 x 600), an
# outline emoji drawn in a file name of the built-in browser, the ROM PATCH
# section reached from the dashboard while patching is off, Escape closing
# the skip-launcher question and the built-in browser, and the settings
# page without a window scrollbar and with a dropdown that starts at its
# first item.
# Usage: launcher_fit.sh LAUNCHER LAUNCHER_TEST DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
launcher=$(realpath "$1")
tester=$(realpath "$2")
rom=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
unset KESTRUNE_OUTLINE_EMOJI_FONT
# PATH is emptied for the launcher alone, so the built-in browser is the chooser.
xrun() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" env PATH=/nonexistent "$@"; }

# 1. The controller page at 820 x 600 for every console profile; every
# button's right edge must lie inside the window.
profiles="nes snes psx n64 nds gb gba genesis smsgg"
small="size:820x600;wait:3;view:controller;wait:4"
for c in $profiles; do
  mkdir -p "$work/$c"
  printf 'console_id = %s\n' "$c" >"$work/$c/desc.txt"
  (cd "$work/$c" && QEL_SCRIPT="$small;shot:$work/$c.png;quit" \
    xrun "$tester" "$work/$c/desc.txt" "" "$work/$c/config.ini" >/dev/null 2>"$work/$c.err")
done

# 2. A file name with an emoji, with the outline emoji font and without it
# (where the missing glyph shows). 1100 x 768 window: "Browse For ROM
# (built-in)" at (224,469); the listing's first row from y 304.
mkdir -p "$work/emoji/roms" "$work/emoji/cwd"
name="$work/emoji/roms/Zelda 😀 日本.nes"
cp "$rom" "$name"
builtin="click:224,469"
(cd "$work/emoji/cwd" && QEL_SCRIPT="wait:3;$builtin;wait:3;shot:$work/emoji.png;key:escape;wait:3;shot:$work/closed.png;quit" \
  xrun "$launcher" "$name" "$work/emoji/config.ini" >/dev/null 2>>"$work/emoji.err")
(cd "$work/emoji/cwd" && KESTRUNE_OUTLINE_EMOJI_FONT=/nonexistent/outline.ttf \
  QEL_SCRIPT="wait:3;$builtin;wait:3;shot:$work/noemoji.png;quit" \
  xrun "$launcher" "$name" "$work/emoji/config.ini" >/dev/null 2>>"$work/emoji.err")

# 3. A game that offers ROM patches but no mods table, patching off: the
# dashboard's "ROM Patch" button opens the section.
mkdir -p "$work/patch/cache"
printf 'rom_patch_option = 1\nrom_patch_cache_dir = %s\nsettings.rom_patch_enabled = 0\n' "$work/patch/cache" \
  >"$work/patch/desc.txt"
(cd "$work/patch" && QEL_SCRIPT="wait:3;shot:$work/patch0.png;click:1019,45;wait:3;shot:$work/patch.png;quit" \
  xrun "$tester" "$work/patch/desc.txt" "$rom" "$work/patch/config.ini" >/dev/null 2>"$work/patch.err")
check "the section's Browse button is drawn" grep -q '^\[probe\] button Browse\.\.\.|' "$work/patch.err"

# 4. Escape answers the skip-launcher question with Cancel. The footer's
# "Skip launcher on boot" box at (40,698).
mkdir -p "$work/skip"
(cd "$work/skip" && QEL_SCRIPT="wait:3;shot:$work/skip0.png;click:40,698;wait:3;shot:$work/skip1.png;key:escape;wait:3;shot:$work/skip2.png;quit" \
  xrun "$tester" "$work/nes/desc.txt" "$rom" "$work/skip/config.ini" >/dev/null 2>"$work/skip.err")

# 5. The settings page: no scrollbar down the window's right edge, and the
# "Window scale" dropdown (at (443,182)) lists its first item right under
# the box.
mkdir -p "$work/settings"
(cd "$work/settings" && QEL_SCRIPT="wait:3;view:settings;wait:3;shot:$work/settings.png;click:443,182;wait:3;shot:$work/combo.png;quit" \
  xrun "$tester" "$work/nes/desc.txt" "" "$work/settings/config.ini" >/dev/null 2>"$work/settings.err")

python3 - "$work" "$profiles" <<'PY' || fail=1
import re, sys
from png_probe import load, px, count
d, fails = sys.argv[1], 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1

for s in sys.argv[2].split():
    img = load(f"{d}/{s}.png")
    expect(img[0] == 820 and img[1] == 600, f"{s}: the window is 820 x 600 ({img[0]} x {img[1]})")
    last = {}
    for line in open(f"{d}/{s}.err", errors="replace"):
        m = re.match(r"\[probe\] button (.*)\|(-?\d+) (-?\d+) (-?\d+) (-?\d+)", line)
        if m: last[m.group(1)] = [int(v) for v in m.groups()[1:]]
    expect(len(last) >= 8, f"{s}: the controller page drew its buttons ({len(last)})")
    out = sorted(k for k, r in last.items() if r[2] > 820)
    expect(not out, f"{s}: every button inside the window {out}")

# The emoji's cell, after "Zelda " (x 275..289 of the first row, y 294..316):
# the outline face fills it, the "?" drawn without the font is a thin mark;
# the wider face also pushes the end of the name to the right.
lit = lambda p: max(p) > 110
def right_edge(img):
    xs = [x for y in range(294, 316) for x in range(232, 900) if lit(px(img, x, y))]
    return max(xs) if xs else 0
emoji, none = load(f"{d}/emoji.png"), load(f"{d}/noemoji.png")
a, b = count(emoji, 275, 294, 290, 316, lit), count(none, 275, 294, 290, 316, lit)
expect(a > 2 * b and b > 0, f"the emoji is drawn as a face, not as '?' ({a} vs {b} pixels)")
a, b = right_edge(emoji), right_edge(none)
expect(a - b >= 5, f"the face is wider than '?' (the name ends at {a} vs {b})")
red = lambda p: p[0] > 150 and p[1] < 90 and p[2] < 90
expect(count(emoji, 214, 100, 300, 116, red) > 30, "the browser is open")
expect(count(load(f"{d}/closed.png"), 214, 100, 300, 116, red) == 0, "Escape closed the browser")

# The ROM PATCH section: the end of its accent heading ("TCH"), where the
# dashboard has nothing red and the settings page's "DISPLAY" has ended.
p0, p1 = load(f"{d}/patch0.png"), load(f"{d}/patch.png")
heading = (142, 138, 172, 157)
expect(count(p0, *heading, red) == 0 and count(p1, *heading, red) > 15, "the ROM PATCH heading is drawn")

# The skip question dims the dashboard while open; Escape takes it away.
def mean(img):
    return sum(sum(px(img, x, y)) for y in range(150, 250, 5) for x in range(30, 200, 5)) / 680
s0, s1, s2 = (mean(load(f"{d}/skip{i}.png")) for i in range(3))
expect(abs(s1 - s0) > 10, f"the question's overlay covers the page ({s0:.0f} -> {s1:.0f})")
expect(abs(s2 - s0) < 3, f"Escape closed it ({s2:.0f})")
expect(count(load(f"{d}/skip2.png"), 24, 682, 56, 714, red) == 0, "as Cancel: the box stays clear")

# The right edge looks like the left one (the plain background) when no
# scrollbar runs down it; the dropdown's first item ("1x") sits in the 16
# pixels under the box (y 199), where a window padding would leave a band.
st = load(f"{d}/settings.png")
def strip(x0):
    return sum(sum(px(st, x, y)) for y in range(120, 640, 4) for x in range(x0, x0 + 14, 2)) / (130 * 7)
expect(abs(strip(1085) - strip(1)) < 4, f"no scrollbar at the right edge ({strip(1085):.0f} vs {strip(1):.0f})")
bright = lambda p: min(p) > 150
expect(count(load(f"{d}/combo.png"), 380, 200, 404, 216, bright) > 10, "the dropdown starts at its first item")
sys.exit(1 if fails else 0)
PY
[ "$fail" = 0 ] || tail -n 5 "$work"/*.err
exit $fail
