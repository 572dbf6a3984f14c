#!/usr/bin/env bash
# A disk program in the game window (hidden, dummy drivers): its disk save
# lands in saves/<stem>.fdssave beside the program, and the save-state
# shortcut writes saves/<stem>.state.
# Usage: fds_window.sh <kestrune-generic> <fixtures/fds build folder>
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
fds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The saves folder sits beside the program: run a copy in a private folder.
cp "$bin" "$work/kestrune-generic"
cp "$fds/counter.fds" "$fds/standin.bin" "$fds/standin.toml" "$work/"
cd "$work"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1

./kestrune-generic counter.fds --fds-bios standin.bin --hidden --uncapped --exit-after 600 \
  --config "$work/c.ini" >out.txt 2>err.txt
check_eq "exit" 0 $?
check_eq "disk save written" 65556 "$(stat -c %s saves/counter.fdssave 2>/dev/null)"
check "saved line" grep -q "saved 1 changed side to .*saves/counter.fdssave$" out.txt

# The shortcut, pressed on a virtual controller at frame 300.
printf '[Gamepad.Shortcuts]\nsave_state = leftstick\n' >pad.ini
printf '300 leftstick\n301 -\n' >pad.txt
./kestrune-generic counter.fds --fds-bios standin.bin --hidden --uncapped --exit-after 320 \
  --virtual-pad pad.txt --config "$work/pad.ini" --verbose >out2.txt 2>err2.txt
check_eq "shortcut run: exit" 0 $?
check "state saved at 300" grep -qx "\[dud state\] f=300 STATE SAVED" out2.txt
check "state file" test -s saves/counter.state
check "restart puts the save back" grep -q "1 changed side put back" out2.txt
exit $fail
