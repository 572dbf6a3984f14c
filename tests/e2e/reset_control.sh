#!/usr/bin/env bash
# The reset button from outside the console: the reset_request fixture asks
# for it ($81 at $6000) and reports 0 at $6000 once it got a reset that the
# front-loading console gives. Headless through an --input RESET line, over
# TCP in a hidden window, and through a window input file; then the input
# schedule's refusals in one table: exit 2, the file, line and word named,
# and no output file written.
# Usage: reset_control.sh <kestrune-generic> <fixture build dir>
. "$(dirname "$0")/lib/e2e.sh"
set -u
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
rom=$2/reset_request.nes
[ -f "$rom" ] || e2e_missing "$rom not built (no ca65)"
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
cp "$rom" "$tmp/reset_request.nes"
cd "$tmp"

# The status byte and its text from a --mem-out dump (cartridge RAM at $6000).
status_of() {  # mem file
  python3 - "$1" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    if line.startswith("wram "):
        head, _, data = line.partition(":")
        rows[int(head.split()[1], 16)] = [int(b, 16) for b in data.split()]
ram = [b for k in sorted(rows) for b in rows[k]]
text = bytes(ram[4:ram.index(0, 4)]).decode() if ram else ""
print("%02X %s" % (ram[0], text) if ram else "none")
PY
}

# 1. Headless: without a reset the program waits; a RESET line 15 frames in
# (over 100 ms after the request) lets it finish.
headless() {  # name, schedule text
  printf '%b' "$2" >"$1.txt"
  "$bin" reset_request.nes --headless --frames 40 --no-save --mem-frame 39 --mem-out "$1.mem" --input "$1.txt" \
    >"$1.out" 2>"$1.err"
  echo $? >"$1.rc"
}
headless none '0 -\n'
check_eq "headless, no reset: exit" 0 "$(cat none.rc)"
check_eq "headless, no reset: still asking" "81 " "$(status_of none.mem)"
headless reset '# the program asks within 5 frames\n15 RESET\n'
check_eq "headless reset: exit" 0 "$(cat reset.rc)"
check_eq "headless reset: read line" "input: 1 steps, 0 disk events from reset.txt" "$(grep '^input:' reset.out)"
check_eq "headless reset: the program's verdict" "00 reset: passed" "$(status_of reset.mem)"
# The Famicom's button reaches the CPU only: the PPU kept its $2000 write.
"$bin" reset_request.nes --headless --frames 40 --no-save --mem-frame 39 --mem-out fc.mem --input reset.txt \
  --console famicom >fc.out 2>fc.err
check_eq "headless famicom reset: the PPU was not reset" "08 reset: failed" "$(status_of fc.mem)"

# 2. A hidden window: the reset command over TCP, then a window input file.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1
port=$(free_port)
"$bin" reset_request.nes --hidden --exit-after 100000 --no-save --tcp "$port" --config "$tmp/w.ini" >w.out 2>w.err &
game=$!
pids+=($game)
check "tcp: listening" wait_for_line w.out "^\[dud tcp\] listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" "$game"
python3 - "$port" <<'PY'
import json, sys, time
from e2e_client import check, connect, failures, DEADLINE
s = connect(int(sys.argv[1]))
f = s.makefile("rb")
def ask(req):
    s.sendall(json.dumps(req).encode() + b"\n")
    return json.loads(f.readline())
def status():
    return ask({"cmd": "read_ram", "addr": 0x6000, "len": 1}).get("hex", "").upper()
end = time.monotonic() + DEADLINE
while ask({"cmd": "ping"})["frame"] < 15 and time.monotonic() < end:
    time.sleep(0.02)
check("tcp: the program asks for a reset", status() == "81", status())
r = ask({"cmd": "reset", "id": 7})
check("tcp: reset reply", r.get("id") == 7 and r.get("ok") is True and r.get("ppu") is True, r)
frame = r.get("frame", 0)
while ask({"cmd": "ping"})["frame"] < frame + 10 and time.monotonic() < end:
    time.sleep(0.02)
check("tcp: the program passed after the reset", status() == "00", status())
ask({"cmd": "quit"})
sys.exit(1 if failures else 0)
PY
check_eq "tcp: client" 0 $?
wait "$game"

printf '15 RESET\n' >win_input.txt
port=$(free_port)
"$bin" reset_request.nes --hidden --exit-after 100000 --no-save --tcp "$port" --window-input win_input.txt \
  --config "$tmp/wi.ini" >wi.out 2>wi.err &
game=$!
pids+=($game)
check "window input: listening" wait_for_line wi.out "^\[dud tcp\] listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" \
  "$game"
python3 - "$port" <<'PY'
import json, sys, time
from e2e_client import check, connect, failures, DEADLINE
s = connect(int(sys.argv[1]))
f = s.makefile("rb")
def ask(req):
    s.sendall(json.dumps(req).encode() + b"\n")
    return json.loads(f.readline())
end = time.monotonic() + DEADLINE
while ask({"cmd": "ping"})["frame"] < 30 and time.monotonic() < end:
    time.sleep(0.02)
r = ask({"cmd": "read_ram", "addr": 0x6000, "len": 1})
check("window input: the RESET line reached the console", r.get("hex", "").upper() == "00", r)
ask({"cmd": "quit"})
sys.exit(1 if failures else 0)
PY
check_eq "window input: client" 0 $?
wait "$game"

# 3. Lines the schedule refuses: exit 2 and one line naming the file, the
# line and the word, before any output is written.
mkdir refusals
cd refusals
n=0
while IFS='|' read -r text reason; do
  n=$((n + 1))
  printf '%b' "$text" >in.txt
  "$bin" ../reset_request.nes --headless --frames 5 --no-save --input in.txt --hash-out h.txt --mem-out m.txt --mem-frame 3 \
    --state-out s.bin --state-frame 3 --screenshot p.png --wav-out a.wav >out.txt 2>err.txt
  rc=$?
  check_eq "refusal $n: exit" 2 "$rc"
  check_eq "refusal $n: reason" "in.txt:$reason" "$(cat err.txt)"
  check_eq "refusal $n: nothing written" "err.txt in.txt out.txt" "$(ls | tr '\n' ' ' | sed 's/ $//')"
  rm -f ./*
done <<'TABLE'
10 A\n20 STRAT\n|2: unknown button: STRAT
# a comment\nSTART\n|2: no frame number: START
10 A+B+Up\n12x A\n|2: no frame number: 12x
10 2:A+START\n20 5:A\n|2: unknown button: 5:A
30\n|1: nothing after the frame number: 30
30 # only a comment\n|1: nothing after the frame number: 30
40 RESET+A\n|1: cannot be combined with buttons: RESET
40 2:RESET\n|1: unknown button: RESET
50 - A\n|1: cannot be combined with buttons: -
99999999999 A\n|1: frame number out of range: 99999999999
10 A\n60 DISK_SPIN\n|2: bad disk command: DISK_SPIN
TABLE
exit $fail
