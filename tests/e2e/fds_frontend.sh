#!/usr/bin/env bash
# The disk front end with the stand-in BIOS and swap.fds, whose program on
# side A asks for a file of side B and waits for the disk to be changed:
# the automatic swap, scheduled disk events from options and input files,
# HLE words, save states taken mid-swap, the HOST section of every state,
# then a hidden game window driven over TCP (disk key, eject, insert,
# choose, hle) and a window input file.
# Usage: fds_frontend.sh <kestrune-generic> <fixtures/fds build dir>
. "$(dirname "$0")/lib/e2e.sh"
set -u
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fx=$2
tmp=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$tmp"
}
trap cleanup EXIT
cp "$fx/swap.fds" "$fx/standin.bin" "$fx/standin.toml" "$tmp/"
cd "$tmp"
unset KESTRUNE_FDS_HLE

# The byte at a CPU address in a --mem-out dump.
mem_byte() {  # file, address (hex, 4 digits)
  python3 - "$1" "$2" <<'EOF'
import sys
addr = int(sys.argv[2], 16)
row = addr & ~0x1F
for line in open(sys.argv[1]):
    if line.startswith("ram %04X:" % row):
        print(line.split()[2 + (addr - row)])
EOF
}

run() {  # name, options...
  local name=$1
  shift
  "$bin" --headless --fds-bios standin.bin --frames 500 --no-save --mem-frame 499 --mem-out "$name.mem" "$@" \
    >"$name.out" 2>"$name.err"
  echo $? >"$name.rc"
}

# 1. Auto-swap: the disk-ID request for side B swaps the disk.
run hle swap.fds --fds-hle auto-swap --ring-out hle.ring
check_eq "auto-swap: exit" 0 "$(cat hle.rc)"
check_eq "auto-swap: the side-B file loaded" B0 "$(mem_byte hle.mem 0301)"
check_eq "auto-swap: one refused attempt" 01 "$(mem_byte hle.mem 0302)"
check_eq "auto-swap: resolution line" "fds hle: auto-swap on (cli), fast-load off (default)" \
  "$(grep '^fds hle: auto' hle.out)"
check "auto-swap: side at exit" grep -q '^fds: side 1 in the drive at exit, ' hle.out
check "auto-swap: closing line" grep -qE \
  '^fds hle: HLE SWAP; [0-9]+ disk-ID requests? seen, 1 auto swap, 0 disk bumps, [0-9]+ load spans?, [0-9]+ load frames \([0-9.]+ s at 60 fps\) took [0-9.]+ s \(unpaced\); run [0-9.]+ s$' hle.out
eject_frame=$(awk '$4 == "fds.hle" && $5 == "eject" {print $2; exit}' hle.ring)
insert_frame=$(awk '$4 == "fds.hle" && $5 == "insert" {print $2; exit}' hle.ring)
check "auto-swap: eject seen" test -n "$eject_frame"
check_eq "auto-swap: insert three frames after the eject" $((eject_frame + 3)) "${insert_frame:-none}"

# 2. Without the feature, scheduled events do the swap, from options or
# from the DISK_ lines of an input file.
run events swap.fds --fds-event 300:eject --fds-event 330:insert=1B
check_eq "events: exit" 0 "$(cat events.rc)"
check_eq "events: lines" "[dud disk] f=300 eject
[dud disk] f=330 insert side 1" "$(grep '^\[dud disk\] f=3[0-9]* \(eject\|insert\)' events.out)"
check_eq "events: the side-B file loaded" B0 "$(mem_byte events.mem 0301)"
check "events: no hle line without a source" bash -c "! grep -q '^fds hle: auto' events.out"
check "events: closing line" grep -qE '^fds hle: HLE OFF; [0-9]+ disk-ID requests? seen, 0 auto swaps, 0 disk bumps' \
  events.out
printf '# the disk changes\n300 DISK_EJECT\n330 DISK_INSERT 1B\n' >disk.txt
run input swap.fds --input disk.txt
check_eq "input: exit" 0 "$(cat input.rc)"
check_eq "input: read line" "input: 0 steps, 2 disk events from disk.txt" "$(grep '^input:' input.out)"
check_eq "input: lines" "[dud disk] f=300 eject
[dud disk] f=330 insert side 1" "$(grep '^\[dud disk\] f=3[0-9]* \(eject\|insert\)' input.out)"
check_eq "input: the side-B file loaded" B0 "$(mem_byte input.mem 0301)"
printf '10 DISK_SELECT\n' >bad.txt
run badinput swap.fds --input bad.txt
check_eq "bad disk line: exit" 2 "$(cat badinput.rc)"
check_eq "bad disk line: message" "bad.txt:1: bad disk command: DISK_SELECT" "$(cat badinput.err)"

# 3. HLE words: a bad word stops the run with its source's text.
run badword swap.fds --fds-hle swap
check_eq "bad word: exit" 2 "$(cat badword.rc)"
check_eq "bad word: message" "--fds-hle: unknown word at 'swap' (auto-swap, fast-load, all, off)" "$(cat badword.err)"
KESTRUNE_FDS_HLE="fast-load bogus" run badenv swap.fds
check_eq "bad env word: exit" 2 "$(cat badenv.rc)"
check_eq "bad env word: message" "KESTRUNE_FDS_HLE: unknown word at 'bogus' (auto-swap, fast-load, all, off)" \
  "$(cat badenv.err)"
KESTRUNE_FDS_HLE=all run envcli swap.fds --fds-hle no-fast-load
check_eq "env and cli: line" "fds hle: auto-swap on (env), fast-load off (cli)" "$(grep '^fds hle: auto' envcli.out)"
check_eq "env and cli: swapped" B0 "$(mem_byte envcli.mem 0301)"

# 4. A state saved mid-swap (after the eject, before the insert) continues
# with the same hash lines as the run that never stopped; so does one saved
# between two scheduled events, which are passed over when they lie before it.
mid=$((eject_frame + 1))
"$bin" --headless --fds-bios standin.bin --frames 400 --no-save --fds-hle auto-swap swap.fds --hash-out full.hash \
  --save-state "$mid:mid.state" >full.out 2>&1
check_eq "mid-swap: first run" 0 $?
"$bin" --headless --fds-bios standin.bin --frames 400 --no-save --fds-hle auto-swap swap.fds --hash-out rest.hash \
  --load-state mid.state >rest.out 2>&1
check_eq "mid-swap: second run" 0 $?
check_eq "mid-swap: continues at the next frame" "state: loaded mid.state, continuing at frame $((mid + 1))" \
  "$(grep '^state: loaded' rest.out)"
check_eq "mid-swap: same hash lines" "$(tail -n +$((mid + 2)) full.hash | sha256sum)" "$(sha256sum <rest.hash)"
"$bin" --headless --fds-bios standin.bin --frames 400 --no-save swap.fds --fds-event 300:eject \
  --fds-event 330:insert=1B --hash-out ev_full.hash --save-state 310:ev.state >ev_full.out 2>&1
"$bin" --headless --fds-bios standin.bin --frames 400 --no-save swap.fds --fds-event 300:eject \
  --fds-event 330:insert=1B --hash-out ev_rest.hash --load-state ev.state >ev_rest.out 2>&1
check_eq "events state: second run" 0 $?
check_eq "events state: only the later event runs" "[dud disk] f=330 insert side 1" \
  "$(grep '^\[dud disk\] f=' ev_rest.out)"
check_eq "events state: same hash lines" "$(tail -n +312 ev_full.hash | sha256sum)" "$(sha256sum <ev_rest.hash)"

# 5. Every state carries the front end's 40-byte HOST section, a cartridge's too.
# A small cartridge whose program reads the first controller into $11.
python3 - <<'EOF'
prg = bytearray([0xEA] * 16384)
code = bytes([0xA9, 0x01, 0x8D, 0x16, 0x40, 0xA9, 0x00, 0x8D, 0x16, 0x40, 0xA2, 0x08,
              0xAD, 0x16, 0x40, 0x4A, 0x26, 0x10, 0xCA, 0xD0, 0xF7, 0xA5, 0x10, 0x85, 0x11,
              0x4C, 0x00, 0xC0])
prg[0:len(code)] = code
prg[0x3FFA:0x4000] = bytes([0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0])
open("pad.nes", "wb").write(b"NES\x1a\x01\x01\x00\x00" + bytes(8) + prg + bytes(8192))
EOF
"$bin" --headless --frames 3 --save-state 1:cart.state pad.nes >cart.out 2>&1
check_eq "cartridge state: saved" 0 $?
host_section() {  # state file: the length of its HOST section, or none
  python3 - "$1" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
at, found = 32, "none"
while at + 8 <= len(d):
    tag, length = d[at:at + 4], struct.unpack_from("<I", d, at + 4)[0]
    if tag == b"HOST":
        found = "%d version=%d" % (length, struct.unpack_from("<I", d, at + 8)[0])
    if tag == b"END ":
        break
    at += 8 + length
print(found)
EOF
}
check_eq "cartridge state: HOST section" "40 version=1" "$(host_section cart.state)"
check_eq "disk state: HOST section" "40 version=1" "$(host_section mid.state)"
# A state without it (cut out here) is refused.
python3 - <<'EOF'
import struct
d = open("cart.state", "rb").read()
at, out = 32, bytearray(d[:32])
while at + 8 <= len(d):
    tag, length = d[at:at + 4], struct.unpack_from("<I", d, at + 4)[0]
    if tag != b"HOST":
        out += d[at:at + 8 + length]
    if tag == b"END ":
        break
    at += 8 + length
open("nohost.state", "wb").write(out)
EOF
"$bin" --headless --frames 3 --load-state nohost.state pad.nes >nohost.out 2>nohost.err
check_eq "state without HOST: exit" 2 $?
check_eq "state without HOST: message" \
  "--load-state nohost.state: save state's host section does not match this host" "$(cat nohost.err)"

# 6. The game window (hidden, dummy drivers) over TCP.
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1
unset KESTRUNE_DUD_TCP
port=$(free_port)
"$bin" swap.fds --fds-bios standin.bin --hidden --exit-after 100000 --no-save --tcp "$port" \
  --config "$tmp/w.ini" >win.out 2>win.err &
game=$!
pids+=($game)
check "window: listening" wait_for_line win.out "^\[dud tcp\] listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" "$game"
cat >client.py <<'PY'
import json, sys, time
from e2e_client import check, connect, failures, DEADLINE
s = connect(int(sys.argv[1]))
buf = b""
def ask(req):
    global buf
    s.sendall(json.dumps(req).encode() + b"\n")
    while b"\n" not in buf:
        buf += s.recv(65536)
    line, buf = buf.split(b"\n", 1)
    return json.loads(line)
def wait_until(cond):
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        st = ask({"cmd": "state"})
        if cond(st):
            return st
        time.sleep(0.02)
    return ask({"cmd": "state"})
# The boot load is over once the program waits for side B with the motor off.
st = wait_until(lambda st: st["frame"] > 200 and not st["motor"])
check("state: a disk program", st["fds"] is True and st["sides"] == 2 and st["side"] == 0, st)
check("state: hle text", st["hle"] == "HLE OFF", st)
r = ask({"cmd": "disk", "do": "press"})
check("press: ok", r.get("ok") is True, r)
# The window builds the status texts later in the pass that ran the command.
st = wait_until(lambda st: st["toast"]["visible"])
check("press: the toast shows the side", st["toast"]["title"] == "DISK 1 SIDE A", st)
check("press: the toast's key hint", "AGAIN: DISK 1 SIDE B" in st["toast"]["body"], st)
# A press within the status window swaps (a press after it only shows the
# status again, so a client stalled by a loaded machine presses once more).
for attempt in range(5):
    r = ask({"cmd": "disk", "do": "press"})
    if ask({"cmd": "state"})["side"] != 0:
        break
check("second press: ok", r.get("ok") is True, r)
st = wait_until(lambda st: st["side"] == 1)
check("second press: side B goes in", st["side"] == 1, st)
wait_until(lambda st: ask({"cmd": "read_ram", "addr": 0x301, "len": 1}).get("hex", "") == "B0")
r = ask({"cmd": "read_ram", "addr": 0x301, "len": 1})
check("the swapped-to file loaded", r.get("hex", "").upper() == "B0", r)
check("eject", ask({"cmd": "disk", "do": "eject"}).get("ok") is True)
r = ask({"cmd": "disk", "do": "eject"})
check("eject twice", r.get("err") == "disk: refused (see the drive state)", r)
check("insert", ask({"cmd": "disk", "do": "insert", "side": 0}).get("ok") is True)
r = ask({"cmd": "disk", "do": "choose", "side": 7})
check("choose past the sides", r.get("err") == "disk: refused (see the drive state)", r)
check("choose", ask({"cmd": "disk", "do": "choose", "side": 1}).get("ok") is True)
r = ask({"cmd": "disk", "do": "spin"})
check("unknown do", r.get("err") == "disk: do is press, choose, eject or insert", r)
ask({"cmd": "quit"})
sys.exit(1 if failures else 0)
PY
python3 client.py "$port"
check_eq "window: client" 0 $?
wait "$game"
check_eq "window: exit" 0 $?
check "window: press line" grep -qE '^\[dud disk\] f=[0-9]+ disk action: peek \(side 0, target -1\)$' win.out
check "window: swap lines" grep -qE '^\[dud disk\] f=[0-9]+ eject side 0 \(disk action\)$' win.out
check "window: insert by the key" grep -qE '^\[dud disk\] f=[0-9]+ insert side 1 \(disk action\)$' win.out
check "window: eject line" grep -qE '^\[dud disk\] f=[0-9]+ eject side 1$' win.out
check "window: insert line" grep -qE '^\[dud disk\] f=[0-9]+ insert side 0$' win.out

# A cartridge: the hle command works, says why auto-swap cannot be had, and
# writes config.ini.
port=$(free_port)
"$bin" pad.nes --hidden --exit-after 100000 --tcp "$port" --config "$tmp/cart.ini" >cart_win.out 2>cart_win.err &
game=$!
pids+=($game)
check "cartridge window: listening" wait_for_line cart_win.out "^\[dud tcp\] listening on 127.0.0.1:$port\$" \
  "$E2E_DEADLINE" "$game"
python3 - "$port" <<'PY'
import json, sys
from e2e_client import check, connect, failures
s = connect(int(sys.argv[1]))
f = s.makefile("rb")
def ask(req):
    s.sendall(json.dumps(req).encode() + b"\n")
    return json.loads(f.readline())
r = ask({"cmd": "hle", "axis": "auto-swap", "value": "on"})
check("cartridge hle", r == {"id": 0, "ok": True, "hle": "HLE OFF (NO SWAP)"}, r)
r = ask({"cmd": "disk", "do": "press"})
check("cartridge disk", r.get("err") == "disk: not a disk program", r)
ask({"cmd": "quit"})
sys.exit(1 if failures else 0)
PY
check_eq "cartridge window: client" 0 $?
wait "$game"
check "cartridge window: config.ini" grep -qx "AutoSwap = on" cart.ini

# A window input file: its pad steps reach the game, its disk line runs.
printf '5 A\n150 DISK_EJECT\n160 B\n' >win_input.txt
port=$(free_port)
"$bin" swap.fds --fds-bios standin.bin --hidden --exit-after 100000 --no-save --tcp "$port" \
  --window-input win_input.txt --config "$tmp/wi.ini" >wi.out 2>wi.err &
game=$!
pids+=($game)
check "window input: listening" wait_for_line wi.out "^\[dud tcp\] listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" \
  "$game"
check_eq "window input: read line" "input: 2 steps, 1 disk events from win_input.txt" "$(grep '^input:' wi.out)"
python3 - "$port" <<'PY'
import json, sys, time
from e2e_client import check, connect, failures, DEADLINE
s = connect(int(sys.argv[1]))
f = s.makefile("rb")
def ask(req):
    s.sendall(json.dumps(req).encode() + b"\n")
    return json.loads(f.readline())
end = time.monotonic() + DEADLINE
while ask({"cmd": "ping"})["frame"] < 200 and time.monotonic() < end:
    time.sleep(0.02)
r = ask({"cmd": "read_ram", "addr": 0x303, "len": 1})
check("window input: the pad byte reached the game", r.get("hex", "").upper() == "40", r)
ask({"cmd": "quit"})
sys.exit(1 if failures else 0)
PY
check_eq "window input: client" 0 $?
wait "$game"
check_eq "window input: eject line" "[dud disk] f=150 eject" "$(grep '^\[dud disk\] f=150' wi.out)"
exit $fail
