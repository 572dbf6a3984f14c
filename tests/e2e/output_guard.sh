#!/usr/bin/env bash
# No output may replace what the run reads. Every output option of the
# command line, and every file command of the automation server, is aimed at
# each input of a run (the ROM or disk image, the BIOS, the input schedule,
# a loaded state, the save file, config.ini, the program itself): each is
# refused with the one line naming both (exit 2 before the run starts; an
# error reply over TCP), and every input keeps every byte.
# Usage: output_guard.sh <kestrune-generic> <roms dir> [<disk fixtures dir>]
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
abs() { [ -e "$1" ] && echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" || echo "$1"; }
bin=$(abs "$1")
roms=$(abs "$2")
fx=$(abs "${3:-}")
work=$(cd "$(mktemp -d)" && pwd -P)
game=
cleanup() {
  # The window writes its settings as it ends: it is gone before the folder goes.
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
rom=$roms/blargg/instr_test-v5/rom_singles/01-basics.nes
[ -f "$rom" ] || e2e_missing "public test ROMs not found at $roms"
cd "$work"
# The program runs from this folder, so that its own file is an input here.
cp "$bin" prog
cp "$rom" game.nes
printf '4 A\n6 -\n' >input.txt
printf 'battery' >game.sav
./prog game.nes --frames 3 --save-state 2:start.state >/dev/null 2>&1
check "a state to load" test -s start.state
[ $fail -eq 0 ] || exit 1
inputs=(game.nes input.txt start.state game.sav prog)
sums() { sha256sum "$@"; ls -A | sort; }
before=$(sums "${inputs[@]}")

tail_text="an output never replaces what the run reads"
# Each output with its options; @ stands for the path.
outputs=("--hash-out @" "--trace-frame 5 --trace-out @" "--screenshot @" "--state-frame 5 --state-out @"
  "--mem-frame 5 --mem-out @" "--wav-out @" "--ring-out @" "--frame-log @" "--present-out @" "--miss-log @"
  "--capture-log @" "--ram-view-list @" "--save-state 5:@" "--datach-save-file @" "--save-file @")
labels=("the ROM image" "the input schedule" "the loaded state" "the battery save" "the program")
base=(game.nes --frames 10 --input input.txt --load-state start.state --save-file game.sav)
for out in "${outputs[@]}"; do
  for i in "${!inputs[@]}"; do
    target=${inputs[$i]}
    # --save-file names the battery save itself: the later word wins.
    [ "$out" = "--save-file @" ] && [ "$target" = game.sav ] && continue
    read -ra words <<<"${out//@/$target}"
    ./prog "${base[@]}" "${words[@]}" >out.txt 2>err.txt
    rc=$?
    option=${words[-2]}
    label=${labels[$i]}
    named=$target
    # The program is named by its own resolved path.
    [ "$target" = prog ] && named=$work/prog
    # The two saves on one file: the battery save, checked first, names the other.
    if [ "$option" = --datach-save-file ] && [ "$target" = game.sav ]; then
      option=--save-file
      label="the Datach save"
    fi
    check_eq "$out at ${labels[$i]}: exit" 2 $rc
    check_eq "$out at ${labels[$i]}: text" "$option $target is $label $named; $tail_text" "$(cat err.txt)"
  done
done
# Another spelling and a link name the same files.
ln -s game.nes link.nes
ln input.txt hard.txt
./prog "${base[@]}" --screenshot ./link.nes >out.txt 2>err.txt
check_eq "through a link: text" "--screenshot ./link.nes is the ROM image game.nes; $tail_text" "$(cat err.txt)"
./prog "${base[@]}" --wav-out hard.txt >out.txt 2>err.txt
check_eq "a hard link: text" "--wav-out hard.txt is the input schedule input.txt; $tail_text" "$(cat err.txt)"
rm link.nes hard.txt

# The disk system: the image and the BIOS, with its own outputs.
if [ -n "$fx" ] && [ -f "$fx/counter.fds" ]; then
  cp "$fx/counter.fds" "$fx/standin.bin" "$fx/standin.toml" .
  disk_inputs=(counter.fds standin.bin)
  disk_labels=("the disk image" "the BIOS")
  for out in "--fds-export-ips @" "--screenshot @" "--save-file @"; do
    for i in "${!disk_inputs[@]}"; do
      target=${disk_inputs[$i]}
      read -ra words <<<"${out//@/$target}"
      ./prog counter.fds --fds-bios standin.bin --frames 10 "${words[@]}" >out.txt 2>err.txt
      rc=$?
      check_eq "disk: $out at ${disk_labels[$i]}: exit" 2 $rc
      check_eq "disk: $out at ${disk_labels[$i]}: text" "${words[0]} $target is ${disk_labels[$i]} $target; $tail_text" \
        "$(cat err.txt)"
    done
  done
  # An export may rewrite the IPS file it was imported from, as a save
  # rewrites itself; onto the disk save it is refused.
  ./prog counter.fds --fds-bios standin.bin --frames 300 --no-save --fds-export-ips mesen.ips >out.txt 2>err.txt
  check "disk: an IPS to import" test -s mesen.ips
  ./prog counter.fds --fds-bios standin.bin --frames 10 --no-save --fds-import-ips mesen.ips \
    --fds-export-ips mesen.ips >out.txt 2>err.txt
  check_eq "disk: export onto its own import: exit" 0 $?
  ./prog counter.fds --fds-bios standin.bin --frames 10 --save-file disk.sav --fds-export-ips disk.sav >out.txt 2>err.txt
  check_eq "disk: export onto the disk save: text" "--fds-export-ips disk.sav is the disk save disk.sav; $tail_text" \
    "$(cat err.txt)"
  rm -f mesen.ips
  inputs+=(counter.fds standin.bin standin.toml)
  before=$(sums "${inputs[@]}")
else
  e2e_lacks "disk fixtures not built: the disk rows"
fi
check_eq "command line: every input byte-identical, nothing new" "$before" "$(sums "${inputs[@]}")"

# One game window serves every automation row: screenshot (the picture and
# the presented window), ring_dump and save_state at the ROM, config.ini
# beside the program, and the program itself.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1
unset KESTRUNE_DUD_TCP
port=$(free_port)
timeout 600 ./prog game.nes --hidden --exit-after 36000 --tcp "$port" >window.out 2>window.err &
game=$!
if ! wait_for_line window.out "^\[dud tcp\] listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" "$game"; then
  check "listening line" false
  cat window.err
  exit 1
fi
inputs=(game.nes prog config.ini)
before=$(sha256sum "${inputs[@]}")
python3 - "$port" "$work" <<'PY'
import json, os, sys
from e2e_client import check, connect, failures
port, work = int(sys.argv[1]), sys.argv[2]
s = connect(port)
f = s.makefile("rb")
def ask(req):
    s.sendall(json.dumps(req).encode() + b"\n")
    return json.loads(f.readline())
tail = "an output never replaces what the run reads"
targets = [("game.nes", "the ROM image", "game.nes"), ("config.ini", "the settings file", work + "/config.ini"),
           ("./prog", "the program", work + "/prog")]
commands = [("screenshot", {}), ("screenshot", {"layer": "ui"}), ("ring_dump", {}), ("save_state", {})]
for name, extra in commands:
    for path, label, file in targets:
        r = ask(dict(cmd=name, id=5, path=path, **extra))
        want = "%s %s is %s %s; %s" % (name, path, label, file, tail)
        check("tcp %s %s at %s" % (name, extra, label), r == {"id": 5, "ok": False, "err": want}, r)
# Beside the refusals, a file that is no input is written as before.
r = ask({"cmd": "screenshot", "id": 6, "layer": "ui", "path": "free.png"})
check("tcp ui screenshot of a free name", r.get("ok") is True and os.path.exists("free.png"), r)
sys.exit(1 if failures else 0)
PY
check "client checks" test $? -eq 0
check_eq "window: every input byte-identical" "$before" "$(sha256sum "${inputs[@]}")"
python3 -c '
import json, sys
from e2e_client import connect
s = connect(int(sys.argv[1])); s.sendall(b"{\"cmd\":\"quit\"}\n"); s.makefile().readline()' "$port"
wait "$game"
check_eq "window: quit exit" 0 $?
game=
exit $fail
