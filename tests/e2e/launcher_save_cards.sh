#!/usr/bin/env bash
# The save-media cards of sibling consoles under Xvfb, through the test-only
# launcher_fixture (fake game callbacks that log their calls), with no
# desktop chooser on PATH: the saves block's password editor and battery
# save, the memory-card grid with its block strips, the Transfer Pak card.
# Screenshots are checked by pixel probes.
# Usage: launcher_save_cards.sh LAUNCHER_FIXTURE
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
# run SCENARIO FOLDER: PATH is emptied for the fixture alone, so the
# built-in browser serves every chooser.
run() {
  mkdir -p "$2"
  (cd "$2" && xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" env PATH=/nonexistent "$fixture" "$1" "$2" 2>>"$work/err")
}
hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
size() { stat -c %s "$1" 2>/dev/null || echo missing; }
blank_sha=7706c7d43edaf8cb7618e574f03457105153e3bdc196db803a600ad96a8f58e8

# 1100x768 window. SNES saves block in the game card: password row at y 384
# (Edit at x 357; while editing the field at x 215 and Save at x 307), the
# battery row at y 438 (Clear at x 357).
edit="click:357,384;wait:2;click:215,384;wait:2"
save="click:307,384"

d=$work/snes-ok
out=$(QEL_SCRIPT="wait:3;$edit;text:  1234-5678-1234 ;wait:2;$save;wait:3;shot:$work/pw_ok.png;quit" run snes-saves "$d")
check_eq "password run quits" "result=1" "$(echo "$out" | grep "^result=" | head -n1)"
check_eq "password file has the default size" 2048 "$(size "$d/game.sav")"
check_eq "password record bytes" "4b 45 53 50 57 52 44 00 01 01 02 03 04 05 06 07 08 01 02 03 04 56" \
  "$(head -c 22 "$d/game.sav" | od -An -tx1 -v | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')"
check_eq "rest of the password file is zero" 0 "$(tail -c +23 "$d/game.sav" | tr -d '\0' | wc -c)"

d=$work/snes-refused
out=$(QEL_SCRIPT="wait:3;$edit;text:1234-5678-1239;wait:2;$save;wait:3;shot:$work/pw_refused.png;quit" run snes-saves "$d")
check_eq "refused password writes nothing" missing "$(size "$d/game.sav")"

d=$work/snes-clear
mkdir -p "$d" && printf '\x01\x02\x03' >"$d/game.srm"
QEL_SCRIPT="wait:3;shot:$work/save_before.png;click:357,438;wait:3;shot:$work/save_cleared.png;quit" run snes-saves "$d" >/dev/null
check_eq "Clear removes the save" missing "$(size "$d/game.srm")"
check_eq "Clear keeps the bytes in .bak" "01 02 03" "$(hex "$d/game.srm.bak")"

# PlayStation, three players with the multitap: the save card fills the
# bottom of the right column. Slot 2's New at (962,621); the built-in
# browser opens in HOME with the name field focused; "Save here" at (303,652).
d=$work/psx
mkdir -p "$d" && printf 'MC' >"$d/one.mcd" && printf 'MC' >"$d/two.mcd"
out=$(HOME=$d QEL_SCRIPT="wait:3;shot:$work/cards.png;click:962,621;wait:3;text:new.mcd;wait:2;click:303,652;wait:3;shot:$work/card_new.png;quit" run psx-memcards "$d")
check_eq "New becomes slot 2's card" "memcard1=new.mcd" "$(echo "$out" | grep '^memcard1=')"
check_eq "the new card is inspected" "call memory_card_blocks new.mcd" "$(echo "$out" | grep 'new.mcd' | grep '^call')"
check_eq "New writes a blank card" "$blank_sha" "$(sha256sum "$d/new.mcd" 2>/dev/null | cut -d' ' -f1)"

# Nintendo 64: port 1's Transfer Pak holds red.gb, which the fake inspects
# as a red cartridge. With the ports' paks on the dashboard the controller
# card stays empty, so the pak card heads the right column: Remove at
# (723,290).
d=$work/n64
mkdir -p "$d" && : >"$d/red.gb"
out=$(QEL_SCRIPT="wait:3;shot:$work/pak.png;click:723,290;wait:3;shot:$work/pak_removed.png;quit" run n64-paks "$d")
check_eq "the cartridge is inspected with the default save" "call tpak_inspect red.gb (default)" "$(echo "$out" | grep '^call' | head -n1)"
check_eq "Remove leaves an empty Transfer Pak" "pak0= kind0=1" "$(echo "$out" | grep '^pak0=')"

python3 - "$work" <<'PY' || fail=1
import sys
from png_probe import load, px, count
d, fails = sys.argv[1], 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
amber = lambda p: p[0] > 180 and p[1] > 120 and p[2] < 110
bright = lambda p: min(p) > 200
accent = lambda p: p[2] > 180 and p[0] < 110
red = lambda p: p[0] > 170 and p[1] < 90 and p[2] < 90
ok, refused = load(f"{d}/pw_ok.png"), load(f"{d}/pw_refused.png")
expect(count(refused, 48, 398, 420, 430, amber) > 30, "a refused password shows its reason in the editor")
expect(count(refused, 266, 372, 350, 396, bright) > 15, "the editor stays open with its Save button")
expect(count(ok, 48, 398, 420, 430, amber) == 0, "an accepted password closes the editor")
expect(count(ok, 178, 374, 300, 394, bright) > 40, "the stored password is shown")
before, cleared = load(f"{d}/save_before.png"), load(f"{d}/save_cleared.png")
expect(count(before, 120, 428, 215, 450, bright) > 20, "the save's file name is shown")
expect(count(cleared, 120, 428, 215, 450, bright) == 0, "no save yet, in muted text")
expect(count(cleared, 330, 428, 385, 450, bright) < count(before, 330, 428, 385, 450, bright) // 2,
       "Clear is disabled without a save")
def lit(img, x0, y, pitch=17, n=15):
    return [i for i in range(n) if count(img, x0 + i * pitch + 3, y - 3, x0 + i * pitch + 10, y + 3, accent) > 20]
cards, made = load(f"{d}/cards.png"), load(f"{d}/card_new.png")
expect(lit(cards, 464, 538) == [0, 2, 5], "slot 1's strip lights blocks 1, 3 and 6")
expect(lit(cards, 772, 538) == [1], "slot 2's strip lights block 2")
expect(lit(made, 772, 538) == [], "the new blank card's strip is empty")
expect(count(cards, 490, 612, 560, 632, bright) > 20 and count(cards, 798, 612, 868, 632, bright) > 20,
       "both slots reach the bottom of the column (fill mode)")
pak, removed = load(f"{d}/pak.png"), load(f"{d}/pak_removed.png")
expect(count(pak, 566, 193, 592, 221, red) > 60, "the inspected cartridge is drawn red")
expect(count(removed, 566, 193, 592, 221, red) == 0, "the empty Transfer Pak shows the empty cartridge")
expect(count(pak, 596, 196, 780, 214, bright) > count(removed, 596, 196, 780, 214, bright) * 2,
       "the inspected title gives way to the muted Empty")
sys.exit(1 if fails else 0)
PY
exit $fail
