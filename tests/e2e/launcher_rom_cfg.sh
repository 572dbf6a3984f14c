#!/usr/bin/env bash
# rom.cfg beside config.ini: written at close with the verified ROM's full
# path and a line feed, chosen by the next start that names no ROM, and
# never written for a ROM that did not verify. With the game programs: a
# file the loader refuses shows the loader's reason with PLAY off and is not
# remembered; a game that does not start after PLAY brings the launcher back
# with the reason; a game build with no cartridge asks for the player's copy.
# Usage: launcher_rom_cfg.sh LAUNCHER DEMO_ROM [KESTRUNE_GENERIC KESTRUNE]
set -u
. "$(dirname "$0")/lib/e2e.sh"
launcher=$(realpath "$1")
rom=$(realpath "$2")
generic=${3:+$(realpath "$3")}
game=${4:+$(realpath "$4")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/cwd" "$work/cfg" "$work/roms"
# A bare rom.cfg in the working folder would also be read; start from an empty one.
cd "$work/cwd"
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
run() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$launcher" "$@" 2>>"$work/err"; }
play="click:957,706"
cfg="$work/cfg/config.ini"

# The ROM is handed over by a relative path: rom.cfg must still hold the full one.
cp "$rom" "$work/roms/game.nes"
out=$(cd "$work/roms" && QEL_SCRIPT="wait:2;$play" run game.nes "$cfg")
check_eq "verified ROM plays" "result=0" "${out%% *}"
check_eq "rom.cfg holds the full path" "$work/roms/game.nes" "$(cat "$work/cfg/rom.cfg" 2>/dev/null)"
check_eq "rom.cfg ends in a line feed" '\n' "$(tail -c1 "$work/cfg/rom.cfg" | od -An -c | tr -d ' ')"
check_eq "rom.cfg is one line" 1 "$(wc -l <"$work/cfg/rom.cfg")"
[ -e "$work/cwd/rom.cfg" ] && { echo "FAIL rom.cfg also landed in the working folder"; fail=1; }

# No ROM argument: the remembered ROM is selected, verifies and plays.
out=$(QEL_SCRIPT="wait:2;$play" run "" "$cfg")
check_eq "next start without a ROM picks rom.cfg" "result=0 path=$work/roms/game.nes window_scale=3" "$out"

# A ROM named on the command line wins over rom.cfg; one that does not
# verify cannot play, and closing leaves rom.cfg as it was.
cp "$rom" "$work/roms/changed.nes"
printf '\xA5' | dd of="$work/roms/changed.nes" bs=1 seek=100 conv=notrunc status=none
out=$(QEL_SCRIPT="wait:2;$play;wait:2;quit" run "$work/roms/changed.nes" "$cfg")
check_eq "altered ROM cannot play" "result=1" "${out%% *}"
check_eq "unverified ROM not remembered" "$work/roms/game.nes" "$(cat "$work/cfg/rom.cfg")"

# Without any rom.cfg, an unverified ROM leaves none behind.
rm "$work/cfg/rom.cfg"
out=$(QEL_SCRIPT="wait:2;quit" run "$work/roms/changed.nes" "$cfg")
check_eq "quit with the altered ROM" "result=1" "${out%% *}"
[ -e "$work/cfg/rom.cfg" ] && { echo "FAIL rom.cfg written for an unverified ROM"; fail=1; } || echo "ok no rom.cfg for an unverified ROM"

# The words of the frame the launcher drew (texts:), in order.
said() { grep -x -- "$2" "$1" >/dev/null; }
if [ -n "$generic" ]; then
  printf '%s\n' "$work/roms/game.nes" >"$work/cfg/rom.cfg"
  # A cartridge of a board this program does not have (mapper 28), and a
  # text file that only has the name of a cartridge.
  { printf 'NES\x1a\x01\x01\xc0\x10'; head -c $((8 + 16384 + 8192)) /dev/zero; } >"$work/roms/board28.nes"
  printf 'hello, this is not a cartridge\n' >"$work/roms/notes.nes"
  # name | file | the loader's line
  while IFS='|' read -r name file reason; do
    rm -f "$work/said.txt"
    # A PLAY that went through would start the game; the deadline and the
    # second script only keep such a fault from hanging the test.
    QEL_SCRIPT="wait:2;texts:$work/said.txt;$play;wait:2;quit" QEL_SCRIPT_REOPENED=quit SDL_AUDIODRIVER=dummy \
      timeout 120 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$generic" "$file" --config "$cfg" 2>>"$work/err"
    check_eq "$name: the launcher quits, nothing played" 0 $?
    check "$name: the verdict" said "$work/said.txt" "text: ROM cannot be played"
    check "$name: the loader's reason" said "$work/said.txt" "text: $reason"
    check "$name: PLAY is off" said "$work/said.txt" "button: PLAY (disabled)"
    check_eq "$name: rom.cfg still names the last good file" "$work/roms/game.nes" "$(cat "$work/cfg/rom.cfg")"
  done <<ROWS
unsupported board|$work/roms/board28.nes|unsupported board (mapper 28)
text file named .nes|$work/roms/notes.nes|$work/roms/notes.nes is not a ROM image: it begins with neither an iNES header nor a disk header
ROWS
fi
if [ -n "$game" ]; then
  # The demo's own bytes under a NES 2.0 header declaring NTSC timing: the
  # launcher verifies it, but a run told --region pal cannot start it.
  cp "$rom" "$work/roms/ntsc-only.nes"
  printf '\x08\x00\x00\x70\x07\x00' | dd of="$work/roms/ntsc-only.nes" bs=1 seek=7 conv=notrunc status=none
  rm -f "$work/said.txt"
  QEL_SCRIPT="wait:2;$play" QEL_SCRIPT_REOPENED="wait:2;texts:$work/said.txt;quit" SDL_AUDIODRIVER=dummy \
    timeout 120 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$game" "$work/roms/ntsc-only.nes" --region pal \
    --config "$cfg" 2>>"$work/err"
  check_eq "a game that does not start: the launcher comes back, and quits" 0 $?
  check "a game that does not start: the reason on the card" said "$work/said.txt" \
    "text: The game did not start: $work/roms/ntsc-only.nes: ROM header declares an NTSC-only cartridge; run it without --region pal"
fi
# The game's launcher with no cartridge anywhere asks for the player's copy.
rm -f "$work/cfg/rom.cfg" "$work/said.txt"
out=$(QEL_SCRIPT="wait:2;texts:$work/said.txt;quit" run "" "$cfg")
check_eq "no cartridge: quit" "result=1" "${out%% *}"
check "no cartridge: asked for" said "$work/said.txt" 'text: Choose your copy of Kestrune: "Browse For ROM" below.'

# A remembered path whose file is gone is skipped: nothing is selected.
printf '%s\n' "$work/roms/missing.nes" >"$work/cfg/rom.cfg"
out=$(QEL_SCRIPT="wait:2;$play;wait:2;quit" run "" "$cfg")
check_eq "stale rom.cfg selects nothing" "result=1 path= window_scale=3" "$out"

[ $fail = 0 ] || cat "$work/err"
exit $fail
