#!/usr/bin/env bash
# No display at all (no DISPLAY, no WAYLAND_DISPLAY, SDL_VIDEODRIVER unset):
# the launcher and the game window refuse with one line that says so and how
# to run headless, and end with a non-zero code instead of waiting in a window
# nobody can see. A driver that shows nothing, asked for by name, and a
# hidden window still run.
# Usage: no_display.sh KESTRUNE KESTRUNE_GENERIC KESTRUNE_LAUNCHER
set -u
. "$(dirname "$0")/lib/e2e.sh"
game=$1
generic=$2
launcher=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER KESTRUNE_NO_LAUNCHER KESTRUNE_DUD_TCP QEL_SCRIPT QEL_SMOKE_FRAMES
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$work
cfg=$work/c.ini
printf '[Launcher]\nSkipLauncher = 0\n' >"$cfg"

# name | environment | program and arguments. The deadline only keeps a
# regression from hanging the suite: a refusal takes well under a second.
while IFS='|' read -r name envs cmd; do
  # shellcheck disable=SC2086
  env $envs timeout 120 $cmd >"$work/out" 2>"$work/err"
  rc=$?
  check "$name: non-zero exit, not the deadline" test $rc -ne 0 -a $rc -ne 124
  check "$name: the no-display line" grep -q '^no display found.*--headless' "$work/err"
  check_eq "$name: said once" 1 "$(grep -c 'no display found' "$work/err")"
done <<LIST
kestrune-generic without arguments (launcher)|A=1|$generic
kestrune without arguments (launcher)|A=1|$game --config $cfg
game window without the launcher|KESTRUNE_NO_LAUNCHER=1|$game --config $cfg
stand-alone launcher|A=1|$launcher $work/none.nes $cfg
LIST

# The refusal comes before anything is written: run from a folder of their
# own with no --config, the programs leave no settings file and no save
# folder beside themselves (the demo keeps a battery save).
mkdir -p "$work/prog"
cp "$game" "$generic" "$work/prog/"
while IFS='|' read -r name envs cmd; do
  # shellcheck disable=SC2086
  env $envs timeout 120 $cmd >"$work/out" 2>"$work/err"
  check_eq "$name: refused" 2 $?
  check_eq "$name: nothing written beside the program" "kestrune kestrune-generic" \
    "$(ls -A "$work/prog" | sort | tr '\n' ' ' | sed 's/ $//')"
done <<LIST
game with the launcher, own folder|A=1|$work/prog/kestrune
game without the launcher, own folder|KESTRUNE_NO_LAUNCHER=1|$work/prog/kestrune
kestrune-generic, own folder|A=1|$work/prog/kestrune-generic
LIST

# Asked for by name, or a hidden window: these run to their frame limit.
SDL_VIDEODRIVER=dummy KESTRUNE_NO_LAUNCHER=1 timeout 120 "$game" --uncapped --exit-after 30 --config "$cfg" \
  >"$work/out" 2>"$work/err"
check "SDL_VIDEODRIVER=dummy runs the game window" test $? -eq 0
KESTRUNE_NO_LAUNCHER=1 timeout 120 "$game" --hidden --uncapped --exit-after 30 --config "$cfg" >"$work/out" 2>"$work/err"
check "--hidden runs without a display" test $? -eq 0
check "no refusal for them" bash -c "! grep -q 'no display found' '$work/err'"
exit $fail
