#!/usr/bin/env bash
# The controller card and the controller page in the game's own launcher
# under Xvfb: the accent follows the clicked player tab, "Configure" opens
# the page, Auto Map driven by keys writes eight keys to config.ini and
# "Reset to Defaults" brings the defaults back, a shortcut captured on the
# Assist Tools page lands in [Keyboard.Shortcuts], and no binding file of a
# sibling console appears.
# Usage: launcher_controller.sh KESTRUNE DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(realpath "$1")
rom=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
mkdir -p "$work/cwd"
cd "$work/cwd" || exit 1
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy QEL_FORCE_USABLE_BOUNDS=1280x800
unset KESTRUNE_NO_LAUNCHER SDL_VIDEODRIVER
bindir=$(dirname "$bin")
before=$(ls -A "$bindir" | sort)

run() {  # run SCRIPT
  QEL_SCRIPT="$1" xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$bin" "$rom" --config "$work/config.ini" >>"$work/out" 2>>"$work/err"
}
section() { awk -v s="[$1]" '$0 == s { on = 1; next } /^\[/ { on = 0 } on' "$work/config.ini"; }

# The 1100x768 window: the player tabs over the card on the right, the
# card's Configure button, and on page 2 the bindings card's buttons.
tab1="click:499,131"
tab2="click:623,131"
configure="click:605,390"
auto_map="click:108,464"
reset="click:257,464"
screenshot_key="click:290,432"

run "wait:3;quit"
check_eq "a plain run exits 0" 0 $?
defaults=$(section Keyboard.Player1)
check_eq "the default A key" "a = Z" "$(section Keyboard.Player1 | grep '^a = ')"

run "wait:3;shot:$work/tab1.png;$tab2;wait:3;shot:$work/tab2.png;$tab1;wait:3;$configure;wait:3;shot:$work/page.png;\
$auto_map;wait:2;key:Q;wait:2;key:W;wait:2;key:E;wait:2;key:R;wait:2;key:T;wait:2;key:Y;wait:2;key:U;wait:2;key:I;\
wait:3;shot:$work/mapped.png;quit"
check_eq "the Auto Map run exits 0" 0 $?
check_eq "Auto Map wrote the eight keys in row order" \
  "up = Q|down = W|left = E|right = R|a = T|b = Y|start = U|select = I" \
  "$(for k in up down left right a b start select; do section Keyboard.Player1 | grep "^$k = "; done | paste -sd'|')"

run "view:controller;wait:3;$reset;wait:3;quit"
check_eq "Reset to Defaults restores the rows" "$defaults" "$(section Keyboard.Player1)"

run "view:assist_tools;wait:3;shot:$work/assist.png;$screenshot_key;wait:2;key:F5;wait:3;quit"
check_eq "the shortcut captured on page 5" "screenshot = F5" "$(section Keyboard.Shortcuts | grep '^screenshot = ')"
check_eq "the other shortcuts keep their keys" "menu = Escape" "$(section Keyboard.Shortcuts | grep '^menu = ')"

check_eq "no binding file in the working folder" "" "$(ls -A "$work/cwd" | grep -vxE 'rom.cfg|launcher-window.ini')"
check_eq "nothing new beside the program" "$before" "$(ls -A "$bindir" | sort)"
for f in keybinds.ini input.ini input.cfg settings.ini runtime_prefs.ini; do
  check "no $f beside the config" test ! -e "$work/$f"
done

python3 - "$work" <<'PY' || fail=1
import sys
from png_probe import load, px
d = sys.argv[1]
fails = 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
red = lambda p: p[0] > 180 and p[1] < 90 and p[2] < 90
# A point inside each tab, left of its text.
t1, t2 = (452, 124), (576, 124)
a, b = load(f"{d}/tab1.png"), load(f"{d}/tab2.png")
expect(red(px(a, *t1)) and not red(px(a, *t2)), "player 1's tab carries the accent at first")
expect(red(px(b, *t2)) and not red(px(b, *t1)), "the accent moves to the clicked PLAYER 2 tab")
sys.exit(1 if fails else 0)
PY
[ "$fail" = 0 ] || { tail -20 "$work/err"; }
exit $fail
