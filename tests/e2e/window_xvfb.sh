#!/usr/bin/env bash
# A real window on an X server (run under xvfb-run): the demo plays with
# sound queued, the screenshot shortcut writes PNG files that continue the
# numbering found in the folder, and a periodic capture of the window holds
# the same picture as the headless screenshot after as many frames.
# usage: window_xvfb.sh KESTRUNE
set -u
. "$(dirname "$0")/lib/e2e.sh"
lib=$(cd "$(dirname "$0")/lib" && pwd)
bin=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1
unset SDL_VIDEODRIVER
rom="$(dirname "$bin")/game/kestrune_demo.nes"
printf '[Display]\nWindowScale = 1\n[Gamepad.Shortcuts]\nscreenshot = leftstick\n' >w.ini
printf '30 leftstick\n31 -\n40 leftstick\n41 -\n150 start\n160 -\n' >pad.txt
echo old >dud_shot_0004.png
"$bin" "$rom" --uncapped --exit-after 200 --virtual-pad pad.txt --config "$work/w.ini" \
  --present-out cap.png --present-every 50 >out.txt 2>err.txt
rc=$?
check "window run exits 0" test $rc -eq 0
check "sound queued" grep -Eq 'audio_device=1 audio_enabled=1 produced_samples=[1-9][0-9]* queued_samples=[1-9][0-9]*$' out.txt
check "first shot after the highest number" grep -qx 'saved dud_shot_0005.png' out.txt
check "second shot" grep -qx 'saved dud_shot_0006.png' out.txt
check "older file kept" grep -qx old dud_shot_0004.png
for f in dud_shot_0005.png dud_shot_0006.png; do
  check "$f is a PNG" bash -c "head -c 8 $f | od -An -tx1 | grep -q '89 50 4e 47 0d 0a 1a 0a'"
done
printf '150 START\n160 -\n' >start.txt
"$bin" "$rom" --input start.txt --frames 200 --screenshot h.png --shot-every 1 >/dev/null 2>&1
# The capture named after N frames shows the picture the headless run
# writes after its frame N-1 (counted from 0).
for n in 51 101 151; do
  cap=$(printf 'cap_%05d.png' $n)
  shot=$(printf 'h_%05d.png' $((n - 1)))
  check "$cap written" test -s "$cap"
  check "$cap equals $shot" cmp -s "$cap" "$shot"
done
# OpenGL here is Mesa's CPU rasteriser: the window takes SDL's software
# renderer by itself, and the override keeps OpenGL.
"$bin" "$rom" --uncapped --exit-after 2 --config "$work/w.ini" --verbose >auto.txt 2>&1
check "software renderer chosen over OpenGL on the CPU" grep -Eq '^\[dud video\] renderer software \(accelerated: opengl.*OpenGL: (llvmpipe|softpipe|Software Rasterizer)' auto.txt
KESTRUNE_RENDERER=accelerated "$bin" "$rom" --uncapped --exit-after 2 --config "$work/w.ini" --verbose >kept.txt 2>&1
check "the override keeps OpenGL" grep -Eq '^\[dud video\] renderer accelerated \(accelerated: opengl' kept.txt
# Three times enlarged, on SDL's software renderer (the one taken when
# OpenGL runs on the CPU, as here) and on the OpenGL one: the window's whole
# output is the headless picture with every pixel a 3x3 block, on both.
printf '[Display]\nWindowScale = 3\n' >w3.ini
for renderer in software accelerated; do
  KESTRUNE_RENDERER=$renderer "$bin" "$rom" --uncapped --exit-after 110 --config "$work/w3.ini" \
    --present-out "big_$renderer.png" --present-every 50 >/dev/null 2>&1
  check "$renderer renderer run exits 0" test $? -eq 0
  for n in 51 101; do
    cap=$(printf "big_${renderer}_%05d.png" $n)
    shot=$(printf 'h_%05d.png' $((n - 1)))
    check "$cap is $shot three times enlarged" python3 - "$lib" "$cap" "$shot" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import png_probe
big, small = png_probe.load(sys.argv[2]), png_probe.load(sys.argv[3])
w, h = small[0], small[1]
if (big[0], big[1]) != (3 * w, 3 * h):
    sys.exit(f"window output {big[0]}x{big[1]}, picture {w}x{h}")
for y in range(3 * h):
    src, sb, bb = small[2][y // 3], small[3], big[3]
    want = b"".join(bytes(src[x * sb:x * sb + 3]) * 3 for x in range(w))
    got = b"".join(bytes(big[2][y][x * bb:x * bb + 3]) for x in range(3 * w))
    if got != want:
        x = next(i for i in range(len(want)) if got[i] != want[i]) // 3
        sys.exit(f"first difference at {x},{y}")
PY
  done
done
exit $fail
