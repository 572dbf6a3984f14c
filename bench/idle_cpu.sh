#!/usr/bin/env bash
# CPU time of the windows on an Xvfb server with Mesa's software OpenGL: the
# launcher on its dashboard while nobody touches it, the game window playing
# the demo at its frame rate with sound on (SDL's dummy audio driver, which
# drains the queue at the device's rate like a sound card), and the game
# window with its in-game menu open; beside them the floor under the playing
# figure: bench/present_floor, an SDL window that only presents a changing
# picture the way the game window does (ninja present_floor builds it).
# Each program runs pinned to one core;
# a row gives the CPU seconds of the whole process (every thread) over the
# span, its share of that core, and the X server's share beside it (the
# picture it copies is work the program causes but does not pay for).
# Under Mesa's software OpenGL the game window draws with SDL's software
# renderer; a second playing row keeps the OpenGL renderer for comparison,
# and the floor is given for the software renderer with the picture written
# straight into the window surface as the game window does ("direct"),
# through SDL's scaler ("software"), and for OpenGL ("accelerated").
# Measures only; never asserts.
# Usage: bench/idle_cpu.sh [seconds] [build dir]
#   SETTLE=seconds before measuring (default 8)
#   CORE=the core to pin to (default: the last one this shell may use)
set -u
span=${1:-20}
dir=$(cd "${2:-build}" && pwd)
rom=$dir/game/kestrune_demo.nes
core=${CORE:-$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own, on the first free display number it finds.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
pids+=($xserver)
for _ in $(seq 1 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER
echo "pinned to core $core; $span s spans; Xvfb $DISPLAY, software GL, SDL audio driver dummy"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The game's automation server: send one command line, print the reply.
tcp() {
  python3 - "$port" "$1" <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=30)
s.sendall(sys.argv[2].encode() + b"\n")
reply = b""
while not reply.endswith(b"\n"):
    part = s.recv(4096)
    if not part:
        break
    reply += part
print(reply.decode().strip())
PY
}
frame() { tcp '{"cmd":"ping"}' | sed -n 's/.*"frame":\([0-9]*\).*/\1/p'; }
measure() {  # measure NAME PID [game]: CPU seconds over the span, after start-up has settled
  local name=$1 pid=$2 hz a b xa xb fa=0 fb=0 ta=0 tb=0
  hz=$(getconf CLK_TCK)
  sleep "${SETTLE:-8}"
  # The frame rate from the window's own frame counter, over the time
  # between the two answers.
  [ "${3:-}" = game ] && fa=$(frame) ta=$(date +%s.%N)
  a=$(ticks "$pid") xa=$(ticks "$xserver")
  sleep "$span"
  b=$(ticks "$pid") xb=$(ticks "$xserver")
  [ "${3:-}" = game ] && fb=$(frame) tb=$(date +%s.%N)
  awk -v n="$name" -v a="$a" -v b="$b" -v xa="$xa" -v xb="$xb" -v hz="$hz" -v s="$span" -v f=$((fb - fa)) \
    -v t="$(awk -v a="$ta" -v b="$tb" 'BEGIN { print b - a }')" \
    'BEGIN { c = (b - a) / hz
             printf "%-40s %6.2f CPU s over %d s = %5.1f%% of a core (X server %4.1f%%)", n, c, s, 100 * c / s, 100 * (xb - xa) / hz / s
             if (f > 0 && t > 0) printf ", %.1f frames/s", f / t
             printf "\n" }'
}

cd "$work"
taskset -c "$core" "$dir/kestrune-launcher" "$rom" "$work/config.ini" >/dev/null 2>&1 &
launcher=$!
pids+=($launcher)
measure "launcher, idle dashboard" "$launcher"
kill "$launcher"

start_game() {  # start_game [renderer override]: the game window, into play
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  KESTRUNE_NO_LAUNCHER=1 KESTRUNE_RENDERER=${1:-} taskset -c "$core" "$dir/kestrune" "$rom" --tcp "$port" \
    --config "$work/game.ini" >"$work/game.out" 2>&1 &
  game=$!
  pids+=($game)
  for _ in $(seq 1 1200); do grep -q 'listening on' "$work/game.out" 2>/dev/null && break; sleep 0.05; done
  tcp '{"cmd":"action","name":"start","frames":10}' >/dev/null  # from the title into play
}
start_game
measure "game window, playing with sound" "$game" game
tcp '{"cmd":"menu","open":true}' >/dev/null
measure "game window, in-game menu open" "$game"
kill "$game"
# The same on the accelerated renderer the window leaves when OpenGL runs on
# the CPU (KESTRUNE_RENDERER=accelerated keeps it): what the choice saves.
start_game accelerated
measure "  the same on the OpenGL renderer" "$game" game
kill "$game"

if [ -x "$dir/bench/present_floor" ]; then
  for renderer in direct software accelerated; do
    taskset -c "$core" "$dir/bench/present_floor" 0 3 "$renderer" >/dev/null 2>&1 &
    floor=$!
    pids+=($floor)
    measure "SDL window alone, 60 fps, $renderer" "$floor"
    kill "$floor"
  done
else
  echo "(no $dir/bench/present_floor: ninja present_floor adds the floor row)"
fi
