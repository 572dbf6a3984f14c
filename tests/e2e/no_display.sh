#!/usr/bin/env bash
# No display at all (no DISPLAY, no WAYLAND_DISPLAY, SDL_VIDEODRIVER unset),
# a DISPLAY where no server answers (a stale login's) and an X server that
# refuses this user (a wrong cookie): the launcher and the game window refuse
# with one line that says so and how to run headless, nothing before it, and
# end with a non-zero code instead of waiting in a window nobody can see. A
# driver that shows nothing, asked for by name, and a hidden window still run.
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

# A display number no server holds.
dead=1797
while [ -e /tmp/.X11-unix/X$dead ] || [ -e /tmp/.X$dead-lock ]; do dead=$((dead + 1)); done
# An X server that lets in only the holder of its cookie, and an authority
# file with another one: one entry for any display (family 0xFFFF, no
# address, no number), as xauth writes it.
refusing=""
authority() { printf '\xff\xff\x00\x00\x00\x00\x00\x12MIT-MAGIC-COOKIE-1\x00\x10%s' "$2" >"$1"; }
if command -v Xvfb >/dev/null; then
  authority "$work/server.auth" '\x5a\x11\x42\x07\x93\x0c\x6e\x21\xd4\x38\x80\x1f\x55\xa9\x3b\xc6'
  authority "$work/wrong.auth" '\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10'
  Xvfb -displayfd 3 -auth "$work/server.auth" -nolisten tcp 3>"$work/xdisplay" 2>"$work/xvfb.err" &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
  if wait_for_file "$work/xdisplay" 60 $xvfb; then
    refusing="XAUTHORITY=$work/wrong.auth DISPLAY=:$(head -n1 "$work/xdisplay")"
  else
    e2e_lacks "Xvfb did not start: $(head -c 300 "$work/xvfb.err")"
  fi
else
  e2e_lacks "Xvfb not found: the refusing-server rows are left out"
fi

# name | environment | program and arguments. The deadline only keeps a
# regression from hanging the suite: a refusal takes well under a second.
while IFS='|' read -r name envs cmd; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086
  env $envs timeout 120 $cmd >"$work/out" 2>"$work/err"
  rc=$?
  check "$name: non-zero exit, not the deadline" test $rc -ne 0 -a $rc -ne 124
  check "$name: the no-display line" grep -q '^no display found.*--headless' "$work/err"
  check_eq "$name: said once" 1 "$(grep -c 'no display found' "$work/err")"
  check_eq "$name: nothing else on standard error" 1 "$(wc -l <"$work/err")"
  case $name in *"no server"*) check "$name: names the display" grep -q "DISPLAY=:$dead: no X server answers" "$work/err" ;; esac
  case $name in *refuses*) check "$name: gives the server's reason" grep -q 'refused the connection: .*MIT-MAGIC' "$work/err" ;; esac
done <<LIST
kestrune-generic without arguments (launcher)|A=1|$generic
kestrune without arguments (launcher)|A=1|$game --config $cfg
game window without the launcher|KESTRUNE_NO_LAUNCHER=1|$game --config $cfg
stand-alone launcher|A=1|$launcher $work/none.nes $cfg
kestrune-generic, DISPLAY with no server|-u XDG_RUNTIME_DIR DISPLAY=:$dead|$generic
game window, DISPLAY with no server|-u XDG_RUNTIME_DIR DISPLAY=:$dead KESTRUNE_NO_LAUNCHER=1|$game --config $cfg
$([ -n "$refusing" ] && echo "kestrune-generic, a server that refuses this user|$refusing|$generic")
LIST

# The refusal comes before anything is written: run from a folder of their
# own with no --config, the programs leave no settings file, no launcher
# files and no save folder beside themselves (the demo keeps a battery save).
mkdir -p "$work/prog"
cp "$game" "$generic" "$work/prog/"
while IFS='|' read -r name envs cmd; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086
  env $envs timeout 120 $cmd >"$work/out" 2>"$work/err"
  check_eq "$name: refused" 2 $?
  check_eq "$name: nothing written beside the program" "kestrune kestrune-generic" \
    "$(ls -A "$work/prog" | sort | tr '\n' ' ' | sed 's/ $//')"
done <<LIST
game with the launcher, own folder|A=1|$work/prog/kestrune
game without the launcher, own folder|KESTRUNE_NO_LAUNCHER=1|$work/prog/kestrune
kestrune-generic, own folder|A=1|$work/prog/kestrune-generic
game with the launcher, own folder, DISPLAY with no server|DISPLAY=:$dead|$work/prog/kestrune
game without the launcher, own folder, DISPLAY with no server|DISPLAY=:$dead KESTRUNE_NO_LAUNCHER=1|$work/prog/kestrune
kestrune-generic, own folder, DISPLAY with no server|DISPLAY=:$dead|$work/prog/kestrune-generic
$([ -n "$refusing" ] && echo "game with the launcher, own folder, a server that refuses this user|$refusing|$work/prog/kestrune")
$([ -n "$refusing" ] && echo "kestrune-generic, own folder, a server that refuses this user|$refusing|$work/prog/kestrune-generic")
LIST

# Asked for by name, or a hidden window: these run to their frame limit.
SDL_VIDEODRIVER=dummy KESTRUNE_NO_LAUNCHER=1 timeout 120 "$game" --uncapped --exit-after 30 --config "$cfg" \
  >"$work/out" 2>"$work/err"
check "SDL_VIDEODRIVER=dummy runs the game window" test $? -eq 0
KESTRUNE_NO_LAUNCHER=1 timeout 120 "$game" --hidden --uncapped --exit-after 30 --config "$cfg" >"$work/out" 2>"$work/err"
check "--hidden runs without a display" test $? -eq 0
check "no refusal for them" bash -c "! grep -q 'no display found' '$work/err'"
exit $fail
