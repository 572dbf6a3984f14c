#!/usr/bin/env bash
# CPU time from the launcher's start to its first picture, under Xvfb with
# Mesa's software OpenGL: `kestrune-launcher` and the player's
# `kestrune-generic` on the demo cartridge, each started RUNS times for each
# build folder given (runs of the folders alternate, so that a change in the
# machine's load falls on both alike). The launcher
# prints its milestones with QEL_BOOT_TIMING=1; at the line of its first
# swap the process is stopped and its CPU time read (every thread, the
# GL rasteriser's too; /proc ticks of 10 ms), and where the build prints
# one, the same at the line that says its fonts are complete (the emoji and
# Japanese glyphs built after the first picture). Wall time is from the
# start of the process. Rows give the median and the range over the runs.
# Measures only; never asserts.
# Usage: bench/launcher_first_picture.sh [runs] [build dir]...
#   (default: 10 runs of build/)
set -u
runs=${1:-10}
shift || true
[ $# -gt 0 ] || set -- build
dirs=()
for d in "$@"; do
  d=$(cd "$d" && pwd) || exit 2
  [ -x "$d/kestrune-launcher" ] || { echo "no kestrune-launcher in $d" >&2; exit 2; }
  [ -f "$d/game/kestrune_demo.nes" ] || { echo "no demo cartridge in $d/game" >&2; exit 2; }
  dirs+=("$d")
done
work=$(mktemp -d)
xserver=
cleanup() {
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# An X server of our own, on the first free display number it finds.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
for _ in $(seq 1 200); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/display")
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy QEL_BOOT_TIMING=1
unset SDL_VIDEODRIVER QEL_SCRIPT QEL_SMOKE_FRAMES DANNOCH_LAUNCHER_BOOT_TIMING
echo "Xvfb $DISPLAY, software GL, $runs runs per build, load $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$work" "$runs" "${dirs[@]}" <<'PY'
import os, signal, statistics, subprocess, sys, time

work, runs, dirs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
hz = os.sysconf("SC_CLK_TCK")

def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / hz  # utime + stime

# The program and its arguments (the cartridge, the settings file).
PROGRAMS = {
    "kestrune-launcher": lambda rom, ini: [rom, ini],
    "kestrune-generic": lambda rom, ini: [rom, "--config", ini],
}

def one_run(d, program, n):
    folder = os.path.join(work, f"{n}-{dirs.index(d)}-{program}")
    os.makedirs(folder, exist_ok=True)
    exe = f"{d}/{program}"
    complete_label = b"vui:fonts_complete" in open(exe, "rb").read()
    start = time.monotonic()
    p = subprocess.Popen([exe] + PROGRAMS[program](f"{d}/game/kestrune_demo.nes", f"{folder}/config.ini"),
                         cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    got = {}
    for line in p.stderr:
        for label in (b"vui:first_swap", b"vui:fonts_complete"):
            if line.rstrip().endswith(label) and label not in got:
                p.send_signal(signal.SIGSTOP)
                got[label] = (cpu_ms(p.pid), (time.monotonic() - start) * 1000.0)
                p.send_signal(signal.SIGCONT)
        if b"vui:first_swap" in got and (b"vui:fonts_complete" in got or not complete_label):
            break
    p.kill()
    p.wait()
    return got.get(b"vui:first_swap"), got.get(b"vui:fonts_complete")

runs_of = [(d, program) for d in dirs for program in PROGRAMS if os.access(f"{d}/{program}", os.X_OK)]
results = {key: ([], []) for key in runs_of}
for n in range(runs):
    for d, program in runs_of:
        first, complete = one_run(d, program, n)
        if first: results[(d, program)][0].append(first)
        if complete: results[(d, program)][1].append(complete)

def row(name, values):
    if not values:
        return f"  {name:<22} -"
    cpu = [v[0] for v in values]
    wall = [v[1] for v in values]
    return (f"  {name:<22} CPU {statistics.median(cpu):6.0f} ms ({min(cpu):.0f}-{max(cpu):.0f}), "
            f"wall {statistics.median(wall):6.0f} ms ({min(wall):.0f}-{max(wall):.0f}), {len(values)} runs")

for d, program in runs_of:
    print(f"{d}/{program}")
    print(row("to the first picture", results[(d, program)][0]))
    print(row("to complete fonts", results[(d, program)][1]))
PY
