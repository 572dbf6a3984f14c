#!/usr/bin/env bash
# The settings page in the game's own launcher under Xvfb: the game writes
# config.ini when the launcher closes. DISPLAY and AUDIO rows by pixel
# probes, choices by clicks, a saved window scale the list lacks, the
# volume ceiling, the disk system's BIOS row with a fake zenity (in the
# generic program's launcher: a cartridge game's program plays no disk), and
# --no-save, with which a changed setting and PLAY write nothing at all. The
# launcher's start-up notes (SDL's version, the emoji back end) show only
# with --verbose.
# Usage: launcher_settings.sh KESTRUNE COUNTER_FDS KESTRUNE_GENERIC [SHOT_DIR]
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(realpath "$1")
fds=$(realpath "$2")
generic=$(realpath "$3")
shots=${4:-}
rom="$(dirname "$bin")/game/kestrune_demo.nes"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
mkdir -p "$work/bin" "$work/cwd" "$work/bios"
cd "$work/cwd"
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800 SDL_AUDIODRIVER=dummy
unset KESTRUNE_NO_LAUNCHER SDL_VIDEODRIVER
cp "$fds" "$work/disk.fds"

# A synthetic BIOS: 8,192 bytes and a .toml naming its CRC-32 and size.
python3 - "$work/bios/mine.rom" "$work/bios/mine.toml" <<'PY'
import sys, zlib
data = bytes((i * 73 + 11) & 0xFF for i in range(8192))
open(sys.argv[1], "wb").write(data)
open(sys.argv[2], "w").write('crc32 = "0x%08X"\nsize = 8192\n' % (zlib.crc32(data) & 0xFFFFFFFF))
PY
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
printf '%s\n' "$work/bios/mine.rom"
EOF
chmod +x "$work/bin/zenity"

run() {  # run CONFIG CONTENT SCRIPT
  QEL_SCRIPT="$3" xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    env PATH="$work/bin:/usr/bin:/bin" "$bin" "$2" --config "$1" --verbose >>"$work/out" 2>>"$work/err"
  local rc=$?
  [ $rc -eq 0 ] || { echo "run of $3 ended with $rc:"; tail -n 15 "$work/err"; }
  return $rc
}
key() { sed -n "s/^$2 *= *//p" "$1" | head -1; }

# Layout of the 1100x768 window's settings page (two columns): DISPLAY on
# the left with its rows 42 apart from y 182, AUDIO on the right, SYSTEM
# under AUDIO for disk programs.
scale_combo="click:435,182"
scale_4x="click:430,290"
vsync_box="click:493,350"
vol_plus="click:1021,182"
select_bios="click:977,438"
clear_bios="click:608,506"

run "$work/a.ini" "$rom" "view:settings;wait:3;shot:$work/settings.png;$scale_combo;wait:3;$scale_4x;wait:2;$vsync_box;wait:2;quit"
check_eq "first run exits 0" 0 $?
check_eq "4x chosen by clicks" 4 "$(key "$work/a.ini" WindowScale)"
check "--verbose: the launcher names its emoji back end" grep -q '^\[vui\] color emoji backend: ' "$work/out"
check_eq "the VSync click turns it on" 1 "$(key "$work/a.ini" VSync)"

printf '[Display]\nWindowScale = 8\n[Audio]\nVolume = 100\n' >"$work/b.ini"
run "$work/b.ini" "$rom" "view:settings;wait:3;shot:$work/scale8.png;$vol_plus;wait:2;shot:$work/vol.png;quit"
check_eq "a stored 8 survives opening Settings" 8 "$(key "$work/b.ini" WindowScale)"
check_eq "Volume + at 100 stays 100" 100 "$(key "$work/b.ini" Volume)"

# The disk program's BIOS row: Select BIOS... through the fake zenity, then Clear.
game_bin=$bin
bin=$generic
run "$work/c.ini" "$work/disk.fds" "wait:3;shot:$work/card_before.png;view:settings;wait:3;shot:$work/bios_none.png;$select_bios;wait:3;shot:$work/bios_ok.png;view:dashboard;wait:3;shot:$work/card_after.png;quit"
check_eq "[FDS] Bios holds the chosen file" "$work/bios/mine.rom" "$(key "$work/c.ini" Bios)"
run "$work/c.ini" "$work/disk.fds" "view:settings;wait:3;$clear_bios;wait:3;shot:$work/bios_cleared.png;quit"
check "Clear empties Bios" grep -qx "Bios = *" "$work/c.ini"
bin=$game_bin

# --no-save from the program's own folder: a setting changed in the launcher,
# PLAY and a game played leave no settings file, no remembered ROM, no
# launcher window size and no save folder beside the program.
mkdir -p "$work/prog"
cp "$bin" "$work/prog/kestrune"
QEL_SCRIPT="view:settings;wait:3;$scale_combo;wait:3;$scale_4x;wait:2;view:dashboard;wait:2;click:957,706" \
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$work/prog/kestrune" "$rom" --no-save --uncapped --exit-after 30 \
  >"$work/nosave.out" 2>"$work/nosave.err"
check_eq "--no-save: the launcher's PLAY played" 0 $?
check "--no-save: the game ran its frames" grep -q '^window benchmark: .*frames=30 ' "$work/nosave.out"
check_eq "--no-save: nothing written beside the program" "kestrune" "$(ls -A "$work/prog" | tr '\n' ' ' | sed 's/ $//')"
# The script's own line aside, a player's start says nothing.
check_eq "without --verbose: no start-up notes" "" "$(grep -v '^\[dbg\] script: ' "$work/nosave.err"; grep -v '^window benchmark: ' "$work/nosave.out")"

if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/*.png "$shots/"; fi

python3 - "$work" <<'PY' || fail=1
import sys
from png_probe import load, px, count
d = sys.argv[1]
shot = lambda n: load(f"{d}/{n}.png")
fails = 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
green = lambda p: p[1] > 150 and p[0] < 140
amber = lambda p: p[0] > 180 and p[1] > 120 and p[2] < 110
light = lambda p: min(p) > 200
grey = lambda p: min(p) > 110
def lines(img, x0, x1, y0, y1):
    # Text lines in a band: runs of rows holding any text pixel.
    ys = [y for y in range(y0, y1) if any(grey(px(img, x, y)) for x in range(x0, x1))]
    groups = []
    for y in ys:
        if groups and y - groups[-1][-1] <= 4: groups[-1].append(y)
        else: groups.append([y])
    return len(groups)
s = shot("settings")
n = lines(s, 48, 200, 165, 380)
print("DISPLAY label lines: %d" % n)
expect(n == 5, "five DISPLAY rows")
n = lines(s, 575, 700, 165, 345)
print("AUDIO label lines: %d" % n)
expect(n == 1, "AUDIO shows the Volume row alone")
expect(count(s, 935, 170, 990, 195, light) > 20, "the volume reads beside its buttons")
expect(count(s, 370, 172, 470, 192, light) > 10, "window scale preview shown")
expect(count(shot("scale8"), 370, 172, 470, 192, light) < 3, "a scale of 8 shows an empty preview")
expect(count(shot("vol"), 935, 170, 990, 195, light) > 20, "the volume still reads after +")
expect(count(shot("bios_none"), 575, 462, 800, 484, amber) > 40, "BIOS status amber before a choice")
expect(count(shot("bios_ok"), 575, 462, 800, 484, green) > 40, "BIOS status green after Select BIOS...")
expect(count(shot("card_before"), 40, 495, 410, 525, amber) > 40, "the game card asks for the BIOS")
expect(count(shot("card_after"), 40, 495, 410, 525, amber) < 5, "the game card note is gone")
expect(count(shot("bios_cleared"), 575, 462, 800, 484, amber) > 40, "Clear turns the status amber")
sys.exit(1 if fails else 0)
PY
exit $fail
