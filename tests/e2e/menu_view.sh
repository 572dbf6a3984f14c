#!/usr/bin/env bash
# The in-game menu in a real window (run under xvfb-run): opened and walked
# over the automation server, a change written to config.ini, pictures of the
# window checked by pixel probes, and Quit pressed twice ending the game.
# usage: menu_view.sh KESTRUNE [KEEP_DIR]
# KEEP_DIR, when given, receives the window pictures for a person to look at.
set -u
. "$(dirname "$0")/lib/e2e.sh"
export PYTHONPATH="$(cd "$(dirname "$0")/lib" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
keep=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1
unset SDL_VIDEODRIVER KESTRUNE_DUD_TCP
rom="$(dirname "$bin")/game/kestrune_demo.nes"

cat >client.py <<'PY'
import json, sys, time
import png_probe
from e2e_client import check, connect, failures, DEADLINE
port, work, layout = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def read_png(path):
    img = png_probe.load(path)
    return img[0], img[1], lambda x, y: png_probe.px(img, x, y)

def near(px, want, tol=12): return all(abs(a - b) <= tol for a, b in zip(px, want))
def count(get, x0, y0, x1, y1, want, tol=12):
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if near(get(x, y), want, tol))

s = connect(port)
buf = b""
def ask(req):
    global buf
    s.sendall(json.dumps(req).encode() + b"\n")
    while b"\n" not in buf:
        chunk = s.recv(65536)
        if not chunk: raise SystemExit("FAIL: connection closed")
        buf += chunk
    l, buf = buf.split(b"\n", 1)
    return json.loads(l.decode())
def nav(*words):
    for w in words: r = ask({"cmd": "menu", "nav": w})
    return r
def shot_file(name):
    # A "ui" screenshot waits for the next present, so it shows every change
    # the window acknowledged before it.
    path = work + "/" + name
    # The game takes client-named files relative to its working folder, work.
    r = ask({"cmd": "screenshot", "layer": "ui", "path": name})
    check(name + " written", r.get("ok") is True, r)
    return path
def shot(name):
    return read_png(shot_file(name))
def wait_frames(n):
    target = ask({"cmd": "ping"})["frame"] + n
    end = time.monotonic() + DEADLINE
    while ask({"cmd": "ping"})["frame"] < target and time.monotonic() < end: time.sleep(0.02)

wait_frames(1)  # the game runs: its first frame is drawn
r = ask({"cmd": "menu", "open": True})
check("menu opens", r.get("ok") is True and r.get("open") is True, r)
NES_WINDOW_BG, NES_PANEL_BG, NES_ACCENT, NES_SELECTED = (13, 14, 16), (25, 27, 30), (229, 50, 39), (44, 48, 54)
if layout == "two":
    # Sections list: Display, Graphics, Audio, ...; into Audio, down to Volume, one step left.
    r = nav("down", "down", "accept", "down", "left")
    check("still open after the change", r.get("open") is True, r)
    w, h, get = shot("menu_two_columns.png")
    check("window size", (w, h) == (768, 720), (w, h))
    # The menu window is 720 x 672, centred: it covers x 24..744, y 24..696.
    check("menu background at the left edge", near(get(40, 360), NES_WINDOW_BG, 6), get(40, 360))
    # Sections panel x 48..238, a gap of the item spacing, then the items panel.
    check("sections panel of 190 pixels", near(get(60, 200), NES_PANEL_BG, 6) and near(get(242, 200), NES_WINDOW_BG, 6)
          and near(get(300, 500), NES_PANEL_BG, 6), (get(60, 200), get(242, 200), get(300, 500)))
    check("accent title drawn", count(get, 40, 40, 300, 70, NES_ACCENT, 40) > 20)
    check("a selected row in the items panel", count(get, 300, 100, 740, 400, NES_SELECTED, 3) > 2000)
    check("game dimmed outside the menu", all(max(get(x, y)) < 140 for x, y in [(5, 5), (760, 5), (5, 712), (760, 712)]),
          [get(5, 5), get(760, 712)])
    r = nav("back")
    check("back at the section's top keeps the menu open", r.get("open") is True, r)
    r = nav("back")
    check("back on the sections list closes", r.get("open") is False, r)
    r = nav("toggle")
    check("toggle opens", r.get("open") is True, r)
    # Still at Audio; System comes next: Resume, Save, Load, Quit (up wraps to Quit).
    nav("down", "accept", "up")
    r = nav("accept")
    check("first Quit press keeps the game", r.get("open") is True, r)
    prompt = shot_file("menu_quit_prompt.png")
    # The second press must come within the window's 3 s of the first. Two
    # presses back to back quit whether or not a loaded machine let those
    # seconds pass during the screenshot: the first either quits or arms.
    s.sendall(((json.dumps({"cmd": "menu", "nav": "accept"}) + "\n") * 2).encode())
    w, h, get = read_png(prompt)
    check("prompt in the footer", count(get, 24, 640, 744, 700, NES_ACCENT, 40) > 20)
else:
    w, h, get = shot("menu_one_column_sections.png")
    check("window size", (w, h) == (512, 480), (w, h))
    # One column: the content panel spans the window; no 190-pixel sections panel.
    check("content panel reaches across", near(get(60, 200), NES_PANEL_BG, 6) and near(get(440, 200), NES_PANEL_BG, 6),
          (get(60, 200), get(440, 200)))
    nav("accept")
    shot("menu_one_column_rows.png")
    nav("toggle")
    # With the menu closed only the status box shows: a state save puts text in it.
    r = ask({"cmd": "key", "name": "F8", "frames": 2})
    check("save-state key held", r.get("ok") is True, r)
    wait_frames(4)  # the hold ran and its press was handled
    w, h, get = shot("status_box.png")
    check("status box border at the top", count(get, 0, 20, 512, 40, NES_ACCENT, 60) > 20)
    check("no menu window in the middle", count(get, 100, 200, 400, 300, NES_WINDOW_BG, 2) < 100)
    # Escape held for one frame is down and up again before the window's next
    # pass: a quick press. The first opens the menu, the second, sent as soon
    # as the menu shows open, closes it.
    for want in (True, False):
        ask({"cmd": "key", "name": "Escape", "frames": 1})
        end = time.monotonic() + DEADLINE
        while ask({"cmd": "state"}).get("menu_open") is not want and time.monotonic() < end: time.sleep(0.02)
        r = ask({"cmd": "state"})
        check("quick Escape leaves the menu " + ("open" if want else "closed"), r.get("menu_open") is want, r)
    ask({"cmd": "quit"})
sys.exit(1 if failures else 0)
PY

run() {  # run LAYOUT SCALE
  local layout=$1 scale=$2 port
  port=$(free_port)
  printf '[Display]\nWindowScale = %s\n[Audio]\nVolume = 50\n' "$scale" >"c_$layout.ini"
  timeout 600 "$bin" "$rom" --tcp "$port" --exit-after 100000 --config "$work/c_$layout.ini" \
    >"out_$layout.txt" 2>"err_$layout.txt" &
  local game=$!
  pids+=($game)
  if wait_for_line "out_$layout.txt" "listening on 127.0.0.1:$port\$" "$E2E_DEADLINE" "$game"; then
    timeout 500 python3 client.py "$port" "$work" "$layout" || { fail=1; kill "$game" 2>/dev/null; }
  else
    echo "FAIL: $layout run never listened"; cat "err_$layout.txt"; fail=1
  fi
  wait $game
  local rc=$?
  if [ $rc -eq 0 ]; then echo "ok: $layout run exits 0"; else echo "FAIL: $layout run exit $rc"; fail=1; fi
  if grep -q "dud ui:" "err_$layout.txt"; then echo "FAIL: menu set-up message"; cat "err_$layout.txt"; fail=1; fi
}

run two 3
if grep -qx 'Volume = 45' c_two.ini; then echo "ok: volume written to config.ini"; else
  echo "FAIL: volume not written"; cat c_two.ini; fail=1; fi
run one 2
if [ -n "$keep" ]; then mkdir -p "$keep" && cp ./*.png "$keep"/ 2>/dev/null; fi
exit $fail
