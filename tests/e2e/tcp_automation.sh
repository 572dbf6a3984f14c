#!/usr/bin/env bash
# The automation server of a hidden game window (dummy SDL drivers), driven
# over loopback by a small Python client: framing, replies, holds, pictures,
# memory, the event ring, save states and quit. Every wait ends on a
# readiness signal, under a deadline a loaded machine never reaches.
# usage: tcp_automation.sh KESTRUNE
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1
unset KESTRUNE_DUD_TCP

# Without --tcp, the environment or debug.ini there is no server.
timeout 240 "$bin" --hidden --exit-after 5 --config "$work/c.ini" >quiet.txt 2>&1
rc=$?
check "no port: game exits 0" test $rc -eq 0
check "no port, no server" bash -c "! grep -q 'dud tcp' quiet.txt"

# A port that is no port is refused before any window opens.
for value in abc -1 0; do
  timeout 240 "$bin" --hidden --exit-after 5 --tcp "$value" --config "$work/c.ini" >bad_out.txt 2>bad_err.txt
  rc=$?
  check "--tcp $value: exit 2" test $rc -eq 2
  check "--tcp $value: message" grep -qx -- "--tcp: a port number 1..65535" bad_err.txt
done

# A port that is taken: the message with its reason, and the run refused
# before its window opens (a script waiting for the server would otherwise
# wait on a window that runs without it).
# The holder says when it listens (a Python start can take seconds) and
# holds the port until it is killed.
busy=$(free_port)
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1); print("holding", flush=True); time.sleep(3600)' "$busy" \
  >holder.txt &
holder=$!
pids+=($holder)
check "port holder listens" wait_for_line holder.txt '^holding$' "$E2E_DEADLINE" "$holder"
timeout 240 "$bin" --hidden --exit-after 5 --tcp "$busy" --config "$work/c.ini" >busy_out.txt 2>busy_err.txt
rc=$?
check "taken port: exit 2" test $rc -eq 2
check "taken port: message" grep -qx "\[dud tcp\] cannot listen on port $busy: Address already in use" busy_err.txt
kill "$holder" 2>/dev/null

# The environment variable chooses the port when --tcp is absent.
port=$(free_port)
KESTRUNE_DUD_TCP=$port timeout 600 "$bin" --hidden --exit-after 36000 --config "$work/c.ini" >out.txt 2>err.txt &
game=$!
pids+=($game)
check "listening line" wait_for_line out.txt "^\[dud tcp\] listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" "$game"
[ $fail -eq 0 ] || { cat err.txt; exit 1; }

cat >client.py <<'PY'
import json, os, sys, time
from e2e_client import check, connect, failures, DEADLINE
port = int(sys.argv[1]); work = sys.argv[2]
s = connect(port)
buf = b""
def line():
    global buf
    while b"\n" not in buf:
        chunk = s.recv(65536)
        if not chunk: raise EOF
        buf += chunk
    l, buf = buf.split(b"\n", 1)
    return l.decode()
class EOF(Exception): pass
def ask(req):
    s.sendall((req if isinstance(req, str) else json.dumps(req)).encode() + b"\n")
    return json.loads(line())
def wait_frames(n):
    # Until the game has run n more frames: the window's own clock, not ours.
    target = ask("ping")["frame"] + n
    end = time.monotonic() + DEADLINE
    while ask("ping")["frame"] < target and time.monotonic() < end: time.sleep(0.02)

r = ask({"cmd": "ping", "id": 1})
check("ping", r.get("id") == 1 and r.get("ok") is True and isinstance(r.get("frame"), int), r)
f0 = r["frame"]
check("quoted id", ask('{"cmd":"ping","id":"12"}')["id"] == 12)
check("hex id", ask('{"id":0x10,"cmd":"ping"}')["id"] == 16)
r = ask("ping")
check("bare word", r.get("id") == 0 and r.get("ok") is True and isinstance(r.get("frame"), int), r)
r = ask("ping 1")
check("bare word with more is unknown", r == {"id": 0, "ok": False, "err": "unknown command (try help)"}, r)
# Blank lines get no reply: the next reply is the next request's.
s.sendall(b"\n   \r\n" + b'{"cmd":"ping","id":44}\n')
check("blank lines unanswered", json.loads(line())["id"] == 44)
# Two requests in one segment, then one split over two sends.
s.sendall(b'{"cmd":"ping","id":2}\n{"cmd":"ping","id":3}\n')
check("two in one segment", [json.loads(line())["id"], json.loads(line())["id"]] == [2, 3])
s.sendall(b'{"cmd":"pi'); time.sleep(0.2); s.sendall(b'ng","id":4}\r\n')  # two segments, whatever the load
check("split request", json.loads(line())["id"] == 4)
r = ask({"cmd": "help", "id": 5})
names = [c["name"] for c in r.get("commands", [])]
check("help order", names == ["ping", "zapper", "state", "key", "pad", "action", "disk", "menu", "hle", "screenshot",
                              "read_ram", "ring_dump", "save_state", "load_state", "video", "window_size",
                              "mod_stats", "reset", "quit", "help"], names)
r = ask({"cmd": "state", "id": 6})
check("state drive fields", r.get("fds") is False and r.get("side") == -1 and r.get("sides") == 0, r)
check("state picture", r.get("picture") == [256, 240] and r.get("vorlan_ui") is True and r.get("dev_ui") is False, r)
check("state toast and binding", isinstance(r.get("toast"), dict) and isinstance(r.get("disk_binding"), str), r)
r = ask({"cmd": "read_ram", "id": 7, "addr": "0xFFFC", "len": 4})
check("read_ram hex", r.get("ok") and len(r["hex"]) == 8 and r["hex"] == r["hex"].upper(), r)
reset = int(r["hex"][2:4] + r["hex"][0:2], 16)
check("reset vector in ROM", reset >= 0x8000, r)
for bad in [{"addr": 0, "len": 0}, {"addr": 0, "len": 4097}, {"addr": 65535, "len": 2}]:
    r = ask(dict(cmd="read_ram", id=8, **bad))
    check("read_ram refuses %s" % bad, r == {"id": 8, "ok": False, "err": "read_ram: addr, len (<= 4096)"}, r)
check("zero page readable", ask({"cmd": "read_ram", "addr": 0, "len": 4096})["ok"])
check("key", ask({"cmd": "key", "id": 9, "name": "Return", "frames": 1}) == {"id": 9, "ok": True})
check("action", ask({"cmd": "action", "id": 10, "name": "a", "frames": 5}) == {"id": 10, "ok": True})
check("action player 3", ask({"cmd": "action", "name": "a", "player": 3})["ok"] is False)
check("disk shortcut any player", ask({"cmd": "action", "name": "disk", "player": 3})["ok"] is True)
# Holds act through the bindings: the screenshot shortcut (F12 by default)
# held as a key, then as an action, each saves one picture in the folder.
def shots():
    # Finished pictures only: one being written is still a temporary name.
    return sorted(n for n in os.listdir(work) if n.startswith("dud_shot_") and n.endswith(".png"))
def wait_shots(count):
    end = time.monotonic() + DEADLINE
    while len(shots()) < count and time.monotonic() < end: time.sleep(0.05)
    return shots()
# A hold of one frame goes down and up again before the window's next pass
# looks at the keyboard, as a quick finger does: it still presses, once.
check("key press shorter than a frame counts once", ask({"cmd": "key", "name": "F12", "frames": 1})["ok"] and
      wait_shots(1) == ["dud_shot_0000.png"] and (wait_frames(10) or shots() == ["dud_shot_0000.png"]), shots())
check("key hold presses the bound shortcut", ask({"cmd": "key", "name": "F12", "frames": 4})["ok"] and
      wait_shots(2) == ["dud_shot_0000.png", "dud_shot_0001.png"], shots())
wait_frames(6)  # the hold is over: the next one is a new press
check("action hold presses the shortcut", ask({"cmd": "action", "name": "screenshot", "frames": 4})["ok"] and
      wait_shots(3) == ["dud_shot_0000.png", "dud_shot_0001.png", "dud_shot_0002.png"], shots())
r = ask({"cmd": "pad", "id": 11, "buttons": "a+start", "frames": 30})
check("pad", r == {"id": 11, "ok": True}, r)
# The controller's buttons show once the window has pumped its events.
end = time.monotonic() + DEADLINE
while True:
    r = ask({"cmd": "state", "id": 12})
    pressed = any(p["buttons"] & 0x41 == 0x41 for p in r.get("pads", []))
    if pressed or time.monotonic() > end: break
    time.sleep(0.05)
check("virtual controller listed with its buttons", pressed, r)
# Client-named files are relative to the game's working folder, this one.
shot = "shot.png"
r = ask({"cmd": "screenshot", "id": 13, "path": shot})
check("picture screenshot", r == {"id": 13, "ok": True, "path": shot, "size": [256, 240]}, r)
check("picture file is a PNG", open(shot, "rb").read(8) == b"\x89PNG\r\n\x1a\n")
# A standard encoder writes a name's other characters as \u escapes, and
# those past the first plane as surrogate pairs: the file gets the name.
for name in ["caf\u00e9.png", "\U0001F600.png"]:
    r = ask({"cmd": "screenshot", "id": 30, "path": name})
    check("escaped name %a" % name, r.get("ok") is True and r.get("path") == name and os.path.exists(name), r)
ui = "ui.png"
r = ask({"cmd": "screenshot", "id": 14, "layer": "ui", "path": ui})
check("ui screenshot after a present", r.get("id") == 14 and r.get("ok") is True and r.get("path") == ui, r)
check("ui file is a PNG", os.path.exists(ui) and open(ui, "rb").read(4) == b"\x89PNG")
ring = "ring.txt"
check("ring_dump", ask({"cmd": "ring_dump", "id": 15, "path": ring}) == {"id": 15, "ok": True})
check("ring file written", os.path.exists(ring))
state = "s.cycstate"
r = ask({"cmd": "save_state", "id": 16, "path": state})
check("save_state", r.get("ok") is True and isinstance(r.get("frame"), int), r)
saved = r.get("frame", -1)
wait_frames(2)
r = ask({"cmd": "load_state", "id": 17, "path": state})
check("load_state restores the frame", r == {"id": 17, "ok": True, "frame": saved}, r)
r = ask({"cmd": "load_state", "id": 18, "path": "missing.cycstate"})
check("load_state of a missing file", r.get("ok") is False and r.get("err"), r)
r = ask({"cmd": "video", "id": 19, "mode": "16:9"})
check("video 16:9", r.get("ok") and r.get("mode") == "16:9", r)
check("video stock", ask({"cmd": "video", "mode": "stock"}).get("mode") == "stock")
check("video bad mode", ask({"cmd": "video", "mode": "4:5"})["ok"] is False)
check("window_size", ask({"cmd": "window_size", "id": 20, "w": 640, "h": 480}) == {"id": 20, "ok": True})
r = ask({"cmd": "mod_stats", "id": 21})
check("mod_stats", r.get("ok") and r.get("hook_sites") == 0 and r.get("armed") is False, r)
check("disk on a cartridge", ask({"cmd": "disk", "do": "press"})["err"] == "disk: not a disk program")
r = ask({"cmd": "menu", "open": False})
check("menu answers", r.get("ok") is True or r.get("err") == "menu: this window has no runtime menu", r)
r = ask({"cmd": "zapper"})
check("zapper answers", r.get("ok") is True or r.get("err") == "no Zapper attached", r)
# An over-long line is cut, answered once, and the connection goes on.
s.sendall(b"x" * 20000 + b"\n")
check("over-long line answered once", json.loads(line())["err"] == "unknown command (try help)")
wait_frames(1)
check("frames advance", ask("ping")["frame"] > f0)
r = ask({"cmd": "quit", "id": 99})
check("quit replies first", r == {"id": 99, "ok": True}, r)
sys.exit(1 if failures else 0)
PY
timeout 500 python3 client.py "$port" "$work"
check "client checks" test $? -eq 0
# The window ends after quit, with exit code 0 (the game's own timeout
# above bounds this wait).
wait "$game"
rc=$?
check "quit ends the game with 0" test $rc -eq 0

# Quit while the battery save cannot be written (a file stands where the
# saves folder was, which stops root too): the window stays, says why in
# the menu and keeps the old save; it leaves once the save is written, or
# when the player chooses to go without it. Window close (SIGTERM reaches
# SDL as a quit) and the quit of the menu and the server take one road.
generic=$(dirname "$bin")/kestrune-generic
[ -x "$generic" ] || e2e_missing "kestrune-generic beside $bin: the held quit"
{ printf 'NES\032\002\001\002\000'; head -c $((8 + 32768 + 8192)) /dev/zero; } >battery.nes
mkdir -p hold
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes([0x55]) * 8192)' hold/old.sav
cat >hold.py <<'PY'
import json, sys
from e2e_client import check, connect, failures
s = connect(int(sys.argv[1])); f = s.makefile()
def ask(req):
    s.sendall((json.dumps(req) + "\n").encode())
    return json.loads(f.readline())
for step in sys.argv[2:]:
    if step == "held":
        r = ask({"cmd": "state"})
        t = r.get("toast", {})
        check("held: the menu is open", r.get("menu_open") is True, r)
        check("held: the menu says why", t.get("title") == "SAVE NOT WRITTEN" and
              "Not a directory; previous file retained" in t.get("body", ""), r)
    elif step == "quit-held":
        # Answered once the window knows: not a success.
        r = ask({"cmd": "quit"})
        check("held quit answered as refused", r.get("ok") is False and r.get("err", "").endswith(
            "Not a directory; previous file retained; the window stays open"), r)
    elif step == "quit-leaves":
        r = ask({"cmd": "quit"})
        check("quit with the saves written answered ok", r.get("ok") is True, r)
    else:
        ask(json.loads(step))
sys.exit(1 if failures else 0)
PY
# held_quit NAME HOW: starts the game, puts a file where the saves folder
# is, quits by HOW (term or server) and waits for the window to hold.
held_quit() {
  rm -rf hold/saves hold/saves.away && mkdir hold/saves && cp hold/old.sav hold/saves/g.sav
  hport=$(free_port)
  KESTRUNE_DUD_TCP= timeout 600 "$generic" battery.nes --hidden --tcp "$hport" --exit-after 360000 \
    --config "$work/hold.ini" --save-file hold/saves/g.sav >"$1.out" 2>"$1.err" &
  held=$!
  pids+=($held)
  check "$1: listening" wait_for_line "$1.out" "listening on 127.0.0.1:$hport\$" "$E2E_DEADLINE" "$held"
  mv hold/saves hold/saves.away && echo "not a folder" >hold/saves
  if [ "$2" = term ]; then kill -TERM "$(ps -o pid= --ppid "$held")"; else
    timeout 300 python3 hold.py "$hport" quit-held; fi
  check "$1: holds" wait_for_line "$1.err" '^the window stays open: the saves were not written' "$E2E_DEADLINE" "$held"
  check_eq "$1: the reason" "cannot write save hold/saves/g.sav: Not a directory; previous file retained" \
    "$(head -1 "$1.err")"
  kill -0 "$held" 2>/dev/null
  alive=$?
  check_eq "$1: still running" 0 $alive
  # A window that did not hold has gone: nothing more to ask it.
  [ $alive -eq 0 ] || return 0
  timeout 300 python3 hold.py "$hport" held
  check "$1: the menu" test $? -eq 0
  check_eq "$1: old save kept" "$(md5sum <hold/old.sav)" "$(md5sum <hold/saves.away/g.sav)"
}
held_quit "window close" term
# The player makes room (the folder comes back) and quits again.
rm hold/saves && mv hold/saves.away hold/saves
kill -0 "$held" 2>/dev/null && timeout 300 python3 hold.py "$hport" quit-leaves
wait "$held"
check_eq "quit again: exit" 0 $?
check_eq "quit again: save written, nothing beside it" "g.sav 8192" "$(cd hold/saves && stat -c '%n %s' -- *)"
held_quit "server quit" server
# The menu opened on Quit without saving; it asks for a second press.
kill -0 "$held" 2>/dev/null && timeout 300 python3 hold.py "$hport" '{"cmd":"menu","nav":"accept"}' '{"cmd":"menu","nav":"accept"}'
wait "$held"
check_eq "quit without saving: exit" 2 $?
check_eq "quit without saving: old save kept" "$(md5sum <hold/old.sav)" "$(md5sum <hold/saves.away/g.sav)"
exit $fail
