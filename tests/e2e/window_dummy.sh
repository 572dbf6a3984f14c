#!/usr/bin/env bash
# The game window under SDL's dummy video and audio drivers: the benchmark
# run, the option checks, and a virtual-pad script that must drive the game
# exactly as the same input schedule does in a headless run.
# usage: window_dummy.sh KESTRUNE DEMO_PLAY_TXT
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
play=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1

# Benchmark: 600 frames as fast as they go, then one line.
"$bin" --hidden --uncapped --exit-after 600 --config "$work/c.ini" >out.txt 2>err.txt
rc=$?
check "benchmark exits 0" test $rc -eq 0
check "benchmark line" grep -Eq '^window benchmark: ppu=[A-Za-z]+ frames=600 seconds=[0-9.]+ fps=[0-9.]+ cycles=[0-9]+ native_cycles=[0-9]+ audio_device=1 audio_enabled=1 produced_samples=[1-9][0-9]* queued_samples=[1-9][0-9]*$' out.txt
check "config.ini created" grep -q '^WindowScale = 3$' "$work/c.ini"
exe_dir=$(cd "$(dirname "$bin")" && pwd -P)
# No mods folder beside the program: nothing to say about mods, unless
# --verbose asks for every start-up line (the run further down).
check "no mods line without a mods folder" bash -c "! grep -q '^\[mods\]' err.txt"

# --scale: any positive scale is kept and saved; the window is capped, not the scale.
for n in 12 2000000000; do
  "$bin" --hidden --uncapped --exit-after 2 --scale $n --config "$work/s.ini" >out.txt 2>err.txt
  rc=$?
  check "--scale $n exits 0" test $rc -eq 0
  check "--scale $n saved" grep -qx "WindowScale = $n" "$work/s.ini"
  check "--scale $n clean" bash -c "! grep -q 'runtime error' err.txt"
done

for args in "--uncapped" "--uncapped --exit-after 0"; do
  # shellcheck disable=SC2086
  "$bin" --hidden $args --config "$work/c.ini" >out.txt 2>err.txt
  rc=$?
  check "$args exits 2" test $rc -eq 2
  check "$args message" grep -qx -- '--uncapped requires a positive --exit-after frame limit' err.txt
done

printf '10 a\n20 jump\n' >bad.txt
"$bin" --hidden --uncapped --exit-after 1 --virtual-pad bad.txt --config "$work/c.ini" >out.txt 2>err.txt
check "jump refused" grep -qx 'bad.txt: unknown controller input jump' err.txt
check "no controller attached" bash -c "! grep -q 'virtual controller attached' out.txt"

# Same input two ways. The script presses leftstick (bound to save_state)
# at frame $F, so the window saves its state there; a headless run loaded
# from that state and one from power-on must then hold the same memory.
F=700
awk -v F=$F '
  function conv(b,   out, n, i, parts, m) {
    if (b == "-") return "-"
    m["A"]="a"; m["B"]="x"; m["SELECT"]="back"; m["START"]="start"
    m["UP"]="dpup"; m["DOWN"]="dpdown"; m["LEFT"]="dpleft"; m["RIGHT"]="dpright"
    n = split(b, parts, "+"); out = ""
    for (i = 1; i <= n; i++) out = out (i > 1 ? " " : "") m[parts[i]]
    return out
  }
  /^[0-9]/ && $1 < F { print $1, conv($2) > "pad.txt"; print $1, $2 > "sched.txt"; last = conv($2) }
  END {
    hold = (last == "-") ? "" : last
    print F, hold " leftstick" > "pad.txt"
    print F + 1, (hold == "" ? "-" : hold) > "pad.txt"
  }' "$play"
printf '[Gamepad.Shortcuts]\nsave_state = leftstick\n' >pad.ini
state="$(dirname "$bin")/saves/kestrune_demo.cycstate"
rom="$(dirname "$bin")/game/kestrune_demo.nes"
rm -f "$state"
"$bin" "$rom" --hidden --uncapped --exit-after $((F + 2)) --virtual-pad pad.txt --config "$work/pad.ini" --verbose >out.txt 2>err.txt
check "script attached" grep -q 'virtual controller attached' out.txt
check "mods folder named with --verbose" grep -qxF "[mods] this program is built without mod support; $exe_dir/mods is not read" err.txt
check "state saved at $F" grep -qx "\[dud state\] f=$F STATE SAVED" out.txt
"$bin" "$rom" --input sched.txt --load-state "$state" --frames $((F + 1)) --mem-frame $F --mem-out from_state.txt >/dev/null 2>&1
"$bin" "$rom" --input sched.txt --frames $((F + 1)) --mem-frame $F --mem-out headless.txt >/dev/null 2>&1
check "memory dumps written" test -s from_state.txt -a -s headless.txt
check "same memory as the headless run" cmp -s from_state.txt headless.txt
"$bin" "$rom" --frames $((F + 1)) --mem-frame $F --mem-out idle.txt >/dev/null 2>&1
check "the input schedule mattered" bash -c "! cmp -s idle.txt headless.txt"
rm -f "$state"
exit $fail
