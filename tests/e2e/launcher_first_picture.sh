#!/usr/bin/env bash
# The launcher's first picture as the X server shows it, with nobody touching
# anything: five starts (the demo game three times, the generic program with
# the demo cartridge twice), each on a fresh Xvfb whose screen starts black,
# each read back from the server (a capture the program takes of itself
# shows what it drew, not what reached the screen). Within 3 s of the window
# being mapped the screen must show the dashboard: the window is shown only
# once its first picture is ready, so the 3 s cover one swap, however long
# the start-up before it takes on a loaded machine; a window shown empty
# and left black until the first input fails, and so does a first picture
# presented at a size the window no longer has (cut off). Then a click on the
# PLAY that the screen shows starts the game, with the window resized after
# its creation (a forced 1.5 scale on a screen too small for the requested
# size), where such a picture was displaced from the layout and showed no
# PLAY where a click finds it.
# Usage: launcher_first_picture.sh PROBE KESTRUNE KESTRUNE_GENERIC KESTRUNE_LAUNCHER DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER QEL_SCRIPT QEL_SMOKE_FRAMES QEL_FORCE_USABLE_BOUNDS QEL_FORCE_SCALE

# One start on the X server that xvfb-run made: the program runs with no
# input while the probe reads the screen; the program ends as soon as the
# probe has its answer.
#   --on-display PROBE OUT.png SHOW_SECONDS [--click-play] PROGRAM ARGS...
if [ "${1:-}" = --on-display ]; then
  probe=$2 out=$3 show=$4
  shift 4
  click=0
  if [ "$1" = --click-play ]; then click=1; shift; fi
  "$@" >"$out.stdout" 2>"$out.stderr" &
  pid=$!
  "$probe" shot "$out" Launcher 240 "$show" >"$out.probe"
  rc=$?
  if [ $rc -eq 0 ] && [ $click = 1 ]; then
    rc=3
    if seen=$(python3 -m launcher_picture "$out" 2>&1); then
      "$probe" click Launcher ${seen##*: } >>"$out.probe" && e2e_wait 60 "$pid" false
      kill -0 "$pid" 2>/dev/null || rc=0
    else
      echo "$seen" >>"$out.probe"
    fi
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  exit $rc
fi

probe=$1 game=$2 generic=$3 launcher=$4 rom=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
on_display() { xvfb-run -a -s "-screen 0 1280x800x24 -br" bash "$0" --on-display "$probe" "$@"; }

n=0
for program in game game game generic generic; do
  n=$((n + 1))
  mkdir -p "$work/$n"
  if [ $program = game ]; then
    on_display "$work/$n/first.png" 3 "$game" --config "$work/$n/config.ini"
  else
    on_display "$work/$n/first.png" 3 "$generic" "$rom" --config "$work/$n/config.ini"
  fi
  rc=$?
  check "start $n ($program): a picture within 3 s of the window appearing" test $rc -eq 0
  [ $rc -eq 0 ] || cat "$work/$n/first.png.probe"
done
# One interpreter for the five pictures: each line names one.
check "every first picture is the dashboard" python3 -m launcher_picture "$work"/[1-5]/first.png

# Here the first picture may take its time: what counts is where it shows PLAY.
mkdir -p "$work/click"
QEL_FORCE_SCALE=1.5 on_display "$work/click/first.png" 60 --click-play "$launcher" "$rom" "$work/click/config.ini"
rc=$?
[ $rc -eq 0 ] || cat "$work/click/first.png.probe"
check "resized before its first picture: the PLAY shown is the PLAY clicked" test $rc -eq 0
check_eq "the click on PLAY plays" "result=0 path=$rom window_scale=3" "$(cat "$work/click/first.png.stdout")"
exit $fail
