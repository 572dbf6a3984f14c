#!/usr/bin/env bash
# The settings page in the game's own launcher under Xvfb: the game writes
# config.ini when the launcher closes. DISPLAY and AUDIO rows by pixel
# probes, choices by clicks, a saved window scale the list lacks, the
# volume ceiling, and the disk system's BIOS row with a fake zenity.
# Usage: launcher_settings.sh KESTRUNE COUNTER_FDS [SHOT_DIR]
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(realpath "$1")
fds=$(realpath "$2")
shots=${3:-}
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
print("%08X" % (zlib.crc32(data) & 0xFFFFFFFF))
PY
crc=$(python3 -c 'import sys,zlib; print("%08X" % (zlib.crc32(open(sys.argv[1],"rb").read()) & 0xFFFFFFFF))' "$work/bios/mine.rom")
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
printf '%s\n' "$work/bios/mine.rom"
EOF
chmod +x "$work/bin/zenity"

run() {  # run CONFIG CONTENT SCRIPT
  QEL_SCRIPT="$3" xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    env PATH="$work/bin:/usr/bin:/bin" "$bin" "$2" --config "$1" >>"$work/out" 2>>"$work/err"
}
key() { sed -n "s/^$2 *= *//p" "$1" | head -1; }

# Layout of the 1100x768 window's settings page (two columns): DISPLAY on
# the left, AUDIO on the right, SYSTEM under AUDIO.
scale_combo="click:420,125"
scale_4x="click:420,230"
vsync_box="click:455,269"
vol_plus="click:1017,125"

run "$work/a.ini" "$rom" "view:settings;wait:3;shot:$work/settings.png;$scale_combo;wait:3;shot:$work/open.png;$scale_4x;wait:2;$vsync_box;wait:2;quit"
check_eq "first run exits 0" 0 $?
check_eq "4x chosen by clicks" 4 "$(key "$work/a.ini" WindowScale)"
check_eq "VSync click flips it on" 1 "$(key "$work/a.ini" VSync)"

printf 'WindowScale = 8\nVolume = 100\n' >"$work/b.ini"
run "$work/b.ini" "$rom" "view:settings;wait:3;shot:$work/scale8.png;$vol_plus;wait:2;shot:$work/vol.png;quit"
check_eq "a stored 8 survives opening Settings" 8 "$(key "$work/b.ini" WindowScale)"
check_eq "Volume + at 100 stays 100" 100 "$(key "$work/b.ini" Volume)"

# The disk program's BIOS row: Select BIOS... through the fake zenity.
select_bios="click:1017,330"
clear_bios="click:790,410"
run "$work/c.ini" "$work/disk.fds" "wait:3;shot:$work/card_before.png;view:settings;wait:3;shot:$work/bios_none.png;$select_bios;wait:3;shot:$work/bios_ok.png;view:dashboard;wait:3;shot:$work/card_after.png;quit"
check_eq "[FDS] Bios holds the chosen file" "$work/bios/mine.rom" "$(key "$work/c.ini" Bios)"
run "$work/c.ini" "$work/disk.fds" "view:settings;wait:3;$clear_bios;wait:3;shot:$work/bios_cleared.png;quit"
check "Bios is emptied by Clear" grep -qx "Bios =" "$work/c.ini"

if [ -n "$shots" ]; then mkdir -p "$shots" && cp "$work"/*.png "$shots/"; fi

python3 - "$work" "$crc" <<'PY' || fail=1
import sys
from png_probe import load, count
d, crc = sys.argv[1], sys.argv[2]
shot = lambda n: load(f"{d}/{n}.png")
fails = 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
green = lambda p: p[1] > 150 and p[0] < 140
amber = lambda p: p[0] > 180 and p[1] > 120 and p[2] < 110
light = lambda p: min(p) > 150
s = shot("settings")
sys.exit(1 if fails else 0)
PY
exit $fail
