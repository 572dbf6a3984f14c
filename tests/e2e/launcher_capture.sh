#!/usr/bin/env bash
# Binding capture in the game's launcher under Xvfb: a key captured for
# player 1's A, Backspace on B, and a launcher hotkey on F5 all reach
# config.ini, the hotkey surviving the game's own settings write, and no
# keybinds.ini is made.
# Usage: launcher_capture.sh KESTRUNE DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
rom=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy QEL_FORCE_USABLE_BOUNDS=1280x800
unset KESTRUNE_NO_LAUNCHER
beside="$(dirname "$bin")/keybinds.ini"
had_beside=0
[ -e "$beside" ] && had_beside=1

section() { awk -v s="[$1]" '$0 == s { on = 1; next } /^\[/ { on = 0 } on' "$work/config.ini"; }

QEL_SCRIPT="wait:2;player:0;capbtn:4;key:Q;capbtn:5;key:Backspace;caphk:0;key:F5;wait:2;quit" \
  xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$bin" "$rom" --config "$work/config.ini" >"$work/out" 2>"$work/err"
rc=$?
check_eq "quitting the launcher ends the program with 0" 0 "$rc"
[ "$rc" = 0 ] || cat "$work/err"
check_eq "the captured key" "a = Q" "$(section Keyboard.Player1 | grep '^a = ')"
check_eq "Backspace unbinds" "b = None" "$(section Keyboard.Player1 | grep '^b = ')"
check_eq "the other rows keep their keys" "start = Return" "$(section Keyboard.Player1 | grep '^start = ')"
check_eq "the hotkey after the game's write" "Fullscreen = F5" "$(section KeyMap | grep '^Fullscreen = ')"
check_eq "the game's own sections are still there" "WindowScale = 3" "$(section Display | grep '^WindowScale = ')"
check "no keybinds.ini in the working folder" test ! -e "$work/keybinds.ini"
[ "$had_beside" = 0 ] && check "no keybinds.ini beside the program" test ! -e "$beside"

# A second run reads the hotkey back and keeps it through another write.
QEL_SCRIPT="wait:2;quit" xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$bin" "$rom" --config "$work/config.ini" \
  >/dev/null 2>&1
check_eq "the hotkey stays through a second run" "Fullscreen = F5" "$(section KeyMap | grep '^Fullscreen = ')"
check_eq "the key stays through a second run" "a = Q" "$(section Keyboard.Player1 | grep '^a = ')"
exit $fail
