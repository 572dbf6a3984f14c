#!/usr/bin/env bash
# The launcher's start-up: the desktop chooser self-test with a fake zenity
# and with no helper at all, the game card's Browse button going through the
# helper (under Xvfb), and the boot-timing switches.
# Usage: launcher_startup.sh LAUNCHER DEMO_ROM
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
launcher=$(realpath "$1")
rom=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT; [ -n "${KEEP:-}" ] && trap - EXIT
mkdir -p "$work/bin" "$work/roms" "$work/cwd"
cd "$work/cwd"

# The fake helper answers every dialog with one path and records its arguments.
cat >"$work/bin/zenity" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$work/zenity-args"
printf '%s\n' "$work/roms/good.nes"
EOF
chmod +x "$work/bin/zenity"
cp "$rom" "$work/roms/good.nes"
cp "$rom" "$work/roms/changed.nes"
printf '\xA5' | dd of="$work/roms/changed.nes" bs=1 seek=100 conv=notrunc status=none
helper_path="$work/bin:/usr/bin:/bin"

selftest_lines() { grep '^\[picker-selftest\]' "$1"; }

# Self-test with the fake helper: no window is opened, exit code 2.
DISPLAY=:77 PATH="$helper_path" VORLAN_UI_PICKER_SELFTEST=1 "$launcher" "$rom" "$work/c.ini" >"$work/out1" 2>"$work/err1"
check_eq "self-test exit code" 2 $?
check_eq "self-test with zenity" "[picker-selftest] native_available=1
[picker-selftest] result=1 path=[$work/roms/good.nes]
[picker-selftest] builtin_fallback=no" "$(selftest_lines "$work/out1")"
check "the helper was asked for a file" grep -qx -- "--file-selection" "$work/zenity-args"
check "the helper got the title" grep -qx -- "--title=Select game file" "$work/zenity-args"

# Neither zenity nor kdialog reachable.
DISPLAY=:77 PATH=/nonexistent VORLAN_UI_PICKER_SELFTEST=1 "$launcher" "$rom" "$work/c.ini" >"$work/out2" 2>/dev/null
check_eq "self-test without a helper: exit code" 2 $?
check_eq "self-test without a helper" "[picker-selftest] native_available=0
[picker-selftest] result=0 path=[]
[picker-selftest] builtin_fallback=yes" "$(selftest_lines "$work/out2")"

# "0" and "false" run nothing: the launcher goes on to its window (which
# the dummy video driver refuses).
for v in 0 false; do
  SDL_VIDEODRIVER=dummy PATH="$helper_path" VORLAN_UI_PICKER_SELFTEST=$v "$launcher" "$rom" "$work/c.ini" \
    >"$work/out3" 2>"$work/err3"
  check_eq "self-test '$v' runs nothing" "" "$(selftest_lines "$work/out3")"
  check "self-test '$v': the window was tried" grep -q "SDL_CreateWindow failed" "$work/err3"
done

# Boot timing: the launcher's own variable wins over the shared one.
SDL_VIDEODRIVER=dummy DANNOCH_LAUNCHER_BOOT_TIMING=0 QEL_BOOT_TIMING=1 "$launcher" "$rom" "$work/c.ini" \
  >/dev/null 2>"$work/bt1"
check_eq "DANNOCH=0 switches timing off" "" "$(grep '^\[boot-timing\]' "$work/bt1")"
SDL_VIDEODRIVER=dummy DANNOCH_LAUNCHER_BOOT_TIMING= QEL_BOOT_TIMING=1 "$launcher" "$rom" "$work/c.ini" \
  >/dev/null 2>"$work/bt2"
check_eq "empty DANNOCH leaves QEL in charge; first line" \
  "[boot-timing] +    0.0 ms  total     0.0 ms  vui:run_window:enter" "$(grep -m1 '^\[boot-timing\]' "$work/bt2")"

# The game card's Browse button asks the helper; no built-in fallback is offered.
# With a helper the box art has room, so the Browse button sits lower (y 573).
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
run() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" env PATH="$1" "$launcher" "${@:2}" 2>>"$work/err"; }
rm -f "$work/zenity-args"
browse="click:224,573"
play="click:957,706"
out=$(QEL_SCRIPT="wait:3;shot:$work/helper.png;$browse;wait:3;$play" run "$helper_path" "$work/roms/changed.nes" "$work/c.ini")
check_eq "Browse through zenity selects its file, PLAY plays it" "result=0 path=$work/roms/good.nes window_scale=3" "$out"
check "Browse asked the helper" grep -qx -- "--title=Select ROM" "$work/zenity-args"
out=$(QEL_SCRIPT="wait:3;shot:$work/none.png;quit" run /nonexistent "$work/roms/changed.nes" "$work/c.ini")
check_eq "no helper: quit" "result=1" "${out%% *}"

python3 - "$work/helper.png" "$work/none.png" <<'PY' || fail=1
import sys
from png_probe import load, count
helper, none = load(sys.argv[1]), load(sys.argv[2])
fails = 0
def expect(cond, what):
    global fails
    print(("ok " if cond else "FAIL ") + what); fails += 0 if cond else 1
# Light text of the "(built-in)" button and its note, under the main Browse button.
light = lambda p: min(p) > 150
band = (150, 450, 320, 500)
n_none, n_helper = count(none, *band, light), count(helper, *band, light)
print("light pixels in the fallback band: no helper %d, with helper %d" % (n_none, n_helper))
expect(n_none > 100, "without a helper the built-in fallback is drawn")
expect(n_helper < 10, "with zenity no built-in fallback is drawn")
sys.exit(1 if fails else 0)
PY
exit $fail
