#!/usr/bin/env bash
# End-to-end checks of the headless runner: exit codes, message texts and
# byte-exact outputs. Usage: runner_cli.sh <kestrune-generic> <roms dir>
# [<game program> <its cartridge>] (the refusals only a game program makes)
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
roms=$2
game=${3:-}
game_rom=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Refusals: exit code 2 and the exact first line on standard error.
"$bin" --headless >/dev/null 2>"$tmp/err"; rc=$?
check_eq "no image: exit" 2 $rc
check_eq "no image: usage" "usage: $bin <rom.nes | disk.fds> [--interp-only] [--align N] [--scale N]" "$(head -1 "$tmp/err")"
"$bin" game.nes --frames >/dev/null 2>"$tmp/err"; rc=$?
check_eq "value missing: exit" 2 $rc
check_eq "value missing: text" "--frames needs a number" "$(cat "$tmp/err")"
# Every option word the runner takes, given last with no value after it: a
# switch is taken (the run then stops for want of an image), an option that
# takes a value says what the value is; none is called unknown.
for w in $(grep -ho 'eq("--[a-z-]*")' "$(dirname "$0")/../../runner/options.cpp" | sed 's/eq("\(.*\)")/\1/' | sort -u); do
  case "$w" in --help | --help-all | --version | --boards) continue ;; esac
  "$bin" --headless "$w" >/dev/null 2>"$tmp/err"
  check "$w last: not an unknown argument" bash -c "! grep -q 'unknown argument' '$tmp/err'"
  check "$w last: a value it needs is named" bash -c "grep -q '^usage: ' '$tmp/err' || grep -qx -- '$w needs .*' '$tmp/err'"
done
# A ROM that cannot be loaded: one line, the real reason.
printf 'NES\032garbage' >"$tmp/bad.nes"
"$bin" --headless "$tmp/bad.nes" >/dev/null 2>"$tmp/err"; rc=$?
check_eq "bad rom: exit" 2 $rc
check_eq "bad rom: text" "$tmp/bad.nes: not a valid iNES / NES 2.0 image: truncated (11 bytes, shorter than its 16-byte header)" "$(cat "$tmp/err")"
# Files that are no cartridge image are refused before a byte is read: an
# oversized (sparse) file.
truncate -s 2G "$tmp/huge.nes"
"$bin" --headless "$tmp/huge.nes" --frames 1 >/dev/null 2>"$tmp/err"; rc=$?
check_eq "huge rom: exit" 2 $rc
check_eq "huge rom: text" "$tmp/huge.nes is 2147483648 bytes, larger than any cartridge image (at most 134218256)" "$(cat "$tmp/err")"
rm -f "$tmp/huge.nes"

# Help: the usage and every option's meaning on standard output, exit 0,
# whatever else the line holds; nothing is run.
for word in --help -h --help-all; do
  "$bin" "$tmp/none.nes" --frames 5 "$word" --bogus >"$tmp/out" 2>"$tmp/err"; rc=$?
  check_eq "$word: exit" 0 $rc
  check_eq "$word: usage line" "usage: $bin <rom.nes | disk.fds> [options]" "$(head -1 "$tmp/out")"
  check_eq "$word: groups" "Running: Outputs (headless): Disk system: Window: Testing:" \
    "$(grep -E '^[A-Z][a-z ]+( \(headless\))?:$' "$tmp/out" | grep -v '^Test switches:$' | tr '\n' ' ' | sed 's/ $//')"
  check_eq "$word: nothing on standard error" "" "$(cat "$tmp/err")"
done
# --version: the program's name and version; a game program names its game.
"$bin" --version >"$tmp/out" 2>"$tmp/err"; rc=$?
check_eq "--version: exit" 0 $rc
check "--version: name and version" grep -qxE 'kestrune-generic [0-9]+\.[0-9]+\.[0-9]+' "$tmp/out"
check_eq "--version: nothing on standard error" "" "$(cat "$tmp/err")"
if [ -n "$game" ]; then
  check "--version of a game program: its game" grep -qxE \
    "kestrune [0-9.]+, built for kestrune-demo \($(basename "$game_rom")\)" <("$game" --version)
fi
# --boards: every board the loader takes, one line each, in number order.
"$bin" --boards >"$tmp/out" 2>&1
check "--boards: the mapper numbers, sorted" bash -c "grep -oE '^ +[0-9]+  ' '$tmp/out' | tr -d ' ' | sort -nc"
check_eq "--boards: the board table less the disk system's" \
  "$(grep -cE '^ *\{[0-9]+, "' "$(dirname "$0")/../../console/cart_framework.cpp")" \
  "$(( $(grep -cE '^ +[0-9]+  ' "$tmp/out") + 1 ))"
# Every option word the runner or the window takes is explained: --help
# lists the ones a player or developer uses, --help-all the test switches too.
src=$(dirname "$0")/../..
"$bin" --help >"$tmp/help" 2>&1
"$bin" --help-all >"$tmp/help_all" 2>&1
"$bin" >/dev/null 2>"$tmp/usage" --headless
test_switches=" --spam --spam-seed --spam-no-dpad --frame-log --frame-log-at --frame-log-frames --ring-out --ring-frames \
  --present-out --present-every --present-size --fds-profile --fds-crc --fds-write-at --virtual-pad --exit-after --uncapped "
words=$(grep -ho 'eq("--[a-z-]*")' "$src/runner/options.cpp" | sed 's/eq("\(.*\)")/\1/' | sort -u)
check "option words found" test "$(echo "$words" | wc -l)" -gt 60
for w in $words; do
  case "$w" in --help | --help-all) continue ;; esac
  check "$w in --help-all" grep -qE -- "(^|[ [,])$w([] ,]|$)" "$tmp/help_all"
  check "$w in the usage" grep -qE -- "(^|[ [,|])$w([] ,|]|$)" "$tmp/usage"
  case "$test_switches" in *" $w "*) ;; *) check "$w in --help" grep -qE -- "(^|[ [,])$w([] ,]|$)" "$tmp/help" ;; esac
done

# Refusals that once wrote empty files, ran no frame with exit 0 or passed
# an option over in silence: each says what is wrong in one line, exits 2
# and writes nothing. One row per case:
# name | arguments | standard error (\n between lines).
# A cartridge that runs (all zero bytes), so that a refusal is all that
# stands between a bad line and an empty output file.
{ printf 'NES\032\002\001'; head -c $((10 + 32768 + 8192)) /dev/zero; } >"$tmp/zero.nes"
# The same with battery-backed RAM: a refused window run writes no save.
{ printf 'NES\032\002\001\002\000'; head -c $((8 + 32768 + 8192)) /dev/zero; } >"$tmp/battery.nes"
: >"$tmp/empty.nes"
printf 'just some notes\n' >"$tmp/text.nes"
mkdir "$tmp/folder.nes"
# The zero cartridge on a board no table row has (28), and cut short.
{ printf 'NES\032\002\001\300\020'; head -c $((8 + 32768 + 8192)) /dev/zero; } >"$tmp/board28.nes"
head -c 20000 "$tmp/zero.nes" >"$tmp/short.nes"
{ printf 'NES\032\000\001'; head -c $((10 + 8192)) /dev/zero; } >"$tmp/noprg.nes"
# A disk image of one side; no BIOS is at hand.
python3 -c 'import sys; s = bytearray(65500); s[0] = 1; s[1:15] = b"*NINTENDO-HVC*"; s[56] = 2
open(sys.argv[1], "wb").write(b"FDS\x1a\x01" + bytes(11) + s)' "$tmp/disk.fds"
# A state saved after frame 20: a run that loads it continues at frame 21.
"$bin" "$tmp/zero.nes" --frames 21 --save-state 20:"$tmp/zero.state" >/dev/null 2>&1
check "state of frame 20 made" test -s "$tmp/zero.state"
mkfifo "$tmp/pad.fifo"
# A port held by another program, for the server that cannot listen. The
# holder says when it listens and holds the port until it is killed.
busy=$(free_port)
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1); print("holding", flush=True)
time.sleep(3600)' "$busy" >"$tmp/holder.txt" &
holder=$!
check "port holder listens" wait_for_line "$tmp/holder.txt" '^holding$' "$E2E_DEADLINE" "$holder"
# The window's rows run hidden on SDL's dummy drivers, past the launcher,
# with a settings file of their own that --no-save leaves unwritten; a row
# that fails to refuse ends after 5 frames instead of hanging.
win="--hidden --no-save --exit-after 5 --config $tmp/window.ini"
refusals() {
  local prog=$1 name args want rc
  while IFS='|' read -r name args want; do
    [ -n "$name" ] || continue
    rm -f "$tmp/dump.txt"
    # shellcheck disable=SC2086
    KESTRUNE_NO_LAUNCHER=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$prog" $args >"$tmp/out" 2>"$tmp/err"
    rc=$?
    check_eq "$name: exit" 2 $rc
    # A message of two lines is matched with its lines joined by " // ".
    check_eq "$name: message" "$want" "$(sed ':a;N;$!ba;s|\n| // |g' "$tmp/err")"
    check "$name: nothing written" test ! -e "$tmp/dump.txt"
    check_eq "$name: no temporary left" "" "$(cd "$tmp" && ls dump.txt.tmp-* 2>/dev/null)"
    check "$name: no line reads as the output written" bash -c "! grep -q dump.txt '$tmp/out'"
  done
}
refusals "$bin" <<EOF2
state-out without its frame|$tmp/zero.nes --state-out $tmp/dump.txt|--state-out needs --state-frame N: the frame after which it is written
mem-out without its frame|$tmp/zero.nes --mem-out $tmp/dump.txt|--mem-out needs --mem-frame N: the frame after which it is written
trace-out without its frame|$tmp/zero.nes --trace-out $tmp/dump.txt|--trace-out needs --trace-frame N: the frame after which it is written
state frame without its file|$tmp/zero.nes --state-frame 5 --hash-out $tmp/dump.txt|--state-frame needs --state-out FILE: without it nothing is written
shot interval without its file|$tmp/zero.nes --shot-every 30 --hash-out $tmp/dump.txt|--shot-every needs --screenshot FILE: without it nothing is written
value missing at the end|$tmp/zero.nes --hash-out $tmp/dump.txt --frames|--frames needs a number
state frame past the run|$tmp/zero.nes --frames 10 --state-frame 10 --state-out $tmp/dump.txt|--state-frame 10 is never reached: the run lasts 10 frames (--frames), numbered from 0
mem frame past the run|$tmp/zero.nes --mem-out $tmp/dump.txt --mem-frame 700|--mem-frame 700 is never reached: the run lasts 600 frames (--frames), numbered from 0
state frame not a number|$tmp/zero.nes --state-frame x --state-out $tmp/dump.txt|--state-frame: a whole number, 0 or more
frames not a number|$tmp/zero.nes --frames abc --hash-out $tmp/dump.txt|--frames: a whole number, 1 or more
frames negative|$tmp/zero.nes --frames -5 --hash-out $tmp/dump.txt|--frames: a whole number, 1 or more
frames with a tail|$tmp/zero.nes --frames 5x --hash-out $tmp/dump.txt|--frames: a whole number, 1 or more
missing rom|$tmp/none.nes --headless --hash-out $tmp/dump.txt|$tmp/none.nes: no such file
folder as the rom|$tmp/folder.nes --headless --hash-out $tmp/dump.txt|$tmp/folder.nes is a folder, not a ROM image
empty file as the rom|$tmp/empty.nes --headless --hash-out $tmp/dump.txt|$tmp/empty.nes is empty
text file as the rom|$tmp/text.nes --headless --hash-out $tmp/dump.txt|$tmp/text.nes is not a ROM image: it begins with neither an iNES header nor a disk header
unsupported board|$tmp/board28.nes --hash-out $tmp/dump.txt|$tmp/board28.nes: unsupported board (mapper 28); kestrune-generic --boards lists the boards it plays
truncated cartridge|$tmp/short.nes --hash-out $tmp/dump.txt|$tmp/short.nes: not a valid iNES / NES 2.0 image: truncated (its header asks for 40976 bytes, the file has 20000)
bad header|$tmp/noprg.nes --hash-out $tmp/dump.txt|$tmp/noprg.nes: not a valid iNES / NES 2.0 image: bad header (no PRG ROM)
unknown option near none|$tmp/zero.nes --boards-of-mine --hash-out $tmp/dump.txt|unknown argument: --boards-of-mine (--help lists the options)
misspelt option|$tmp/zero.nes --headles --hash-out $tmp/dump.txt|unknown argument: --headles (did you mean --headless? --help lists the options)
second image|$tmp/zero.nes $tmp/text.nes --hash-out $tmp/dump.txt|unknown argument: $tmp/text.nes (the image is $tmp/zero.nes; --help lists the options)
disk image without a BIOS|$tmp/disk.fds --hash-out $tmp/dump.txt|$tmp/disk.fds needs the Famicom Disk System BIOS, and none is selected. // To provide it, give --fds-bios FILE (the window reads [FDS] Bios in its config.ini; headless runs do not).
save state past the run|$tmp/zero.nes --frames 10 --save-state 10:$tmp/dump.txt|--save-state 10:$tmp/dump.txt is never reached: the run lasts 10 frames (--frames), numbered from 0
frames end before a loaded state|$tmp/zero.nes --frames 15 --load-state $tmp/zero.state --hash-out $tmp/dump.txt|--frames 15: the run ends before frame 21, where --load-state $tmp/zero.state continues
frames end at a loaded state|$tmp/zero.nes --frames 21 --load-state $tmp/zero.state --hash-out $tmp/dump.txt|--frames 21: the run ends before frame 21, where --load-state $tmp/zero.state continues
save state before a loaded state|$tmp/zero.nes --frames 40 --load-state $tmp/zero.state --save-state 5:$tmp/dump.txt|--save-state 5:$tmp/dump.txt is never reached: --load-state $tmp/zero.state continues at frame 21
miss log that cannot be written|$tmp/zero.nes --frames 1 --miss-log $tmp/nodir/dump.txt|cannot write $tmp/nodir/dump.txt: No such file or directory
server port in use|$tmp/zero.nes $win --tcp $busy|[dud tcp] cannot listen on port $busy: Address already in use
virtual pad missing|$tmp/zero.nes $win --virtual-pad $tmp/none.txt|cannot read $tmp/none.txt
virtual pad a FIFO|$tmp/zero.nes $win --virtual-pad $tmp/pad.fifo|cannot read $tmp/pad.fifo // $tmp/pad.fifo is not a regular file
virtual pad junk|$tmp/zero.nes $win --virtual-pad $tmp/text.nes|$tmp/text.nes:1: no frame number: just some notes
virtual pad junk, battery save|$tmp/battery.nes --hidden --exit-after 5 --config $tmp/window.ini --save-file $tmp/dump.txt --virtual-pad $tmp/text.nes|$tmp/text.nes:1: no frame number: just some notes
EOF2
kill "$holder" 2>/dev/null

# A game program given another cartridge, a disk image or a board no
# program here plays says only which game it plays and which program plays
# the others; why the check refused it (a developer's matter) comes first
# with --verbose.
if [ -n "$game" ]; then
  note="this program plays kestrune-demo ($(basename "$game_rom")) only; kestrune-generic plays other cartridges and disk images."
  cp "$game_rom" "$tmp/changed.nes"
  printf '\x5A' | dd of="$tmp/changed.nes" bs=1 seek=4096 conv=notrunc status=none
  # The game's own cartridge with an NES 2.0 header that says PAL only (the
  # same sizes: MMC1, 8 KB of battery RAM, 8 KB of CHR RAM): the option
  # that fits it, not another game.
  cp "$game_rom" "$tmp/pal.nes"
  printf '\x12\x08\x00\x00\x70\x07\x01' | dd of="$tmp/pal.nes" bs=1 seek=6 conv=notrunc status=none
  check "game, PAL header: runs with --region pal" "$game" "$tmp/pal.nes" --frames 1 --region pal
  refusals "$game" <<EOF3
game, PAL header|$tmp/pal.nes --hash-out $tmp/dump.txt|$tmp/pal.nes: ROM header declares a PAL-only cartridge; run it with --region pal
game, other board|$tmp/zero.nes --hash-out $tmp/dump.txt|$tmp/zero.nes: $note
game, unsupported board|$tmp/board28.nes --hash-out $tmp/dump.txt|$tmp/board28.nes: $note
game, disk image|$tmp/disk.fds --hash-out $tmp/dump.txt|$tmp/disk.fds: $note
game, other program|$tmp/changed.nes --hash-out $tmp/dump.txt|$tmp/changed.nes: $note
game, other board, verbose|$tmp/zero.nes --verbose --hash-out $tmp/dump.txt|Cartridge metadata differs from the compiled program; regenerate native code. // $tmp/zero.nes: $note
EOF3
  "$game" "$tmp/changed.nes" --verbose --headless --frames 1 >/dev/null 2>"$tmp/err"
  check_eq "game, other program, verbose: the reason" \
    "PRG ROM does not match the ROM 'kestrune-demo' was recompiled from (hash H, expected H)." \
    "$(head -1 "$tmp/err" | sed -E 's/[0-9A-F]{8}/H/g')"
  # The statistics of a native run name what the user edits to translate
  # more of the cartridge.
  "$game" "$game_rom" --frames 2 >"$tmp/out" 2>&1
  check "game: statistics name the miss log and game.toml seeds" grep -qE \
    '^  interpreted: ROM [0-9]+ \([0-9.]+%, a miss log or game\.toml seeds translate it\)' "$tmp/out"
fi

rom="$roms/blargg/instr_test-v5/rom_singles/01-basics.nes"
[ -f "$rom" ] || e2e_missing "public test ROMs not found at $roms: the runs"
"$bin" "$rom" --headless --align 4 >/dev/null 2>"$tmp/err"; rc=$?
check_eq "align: exit" 2 $rc
check_eq "align: text" "--align: 0..3 for this region" "$(cat "$tmp/err")"
"$bin" "$rom" --save-file "$rom" --frames 1 >/dev/null 2>"$tmp/err"; rc=$?
check_eq "save over rom: exit" 2 $rc
check_eq "save over rom: text" "--save-file $rom is the ROM image $rom; an output never replaces what the run reads" "$(cat "$tmp/err")"
"$bin" "$rom" --save-file "$tmp/missing/game.sav" --frames 1 >/dev/null 2>"$tmp/err"; rc=$?
check_eq "save in a missing folder: exit" 2 $rc
check_eq "save in a missing folder: text" "cannot use save file $tmp/missing/game.sav: its folder does not exist" "$(cat "$tmp/err")"
# The header's timing byte picks the default region; an explicit --region
# overrides it (only a game build's metadata check may refuse the cartridge).
cp "$rom" "$tmp/pal_only.nes"
printf '\x08' | dd of="$tmp/pal_only.nes" bs=1 seek=7 conv=notrunc status=none
printf '\x01' | dd of="$tmp/pal_only.nes" bs=1 seek=12 conv=notrunc status=none
"$bin" "$tmp/pal_only.nes" --headless --region ntsc --frames 5 >/dev/null 2>"$tmp/err"; rc=$?
check_eq "PAL-only header run as NTSC: exit" 0 $rc
# A folder is neither a save state nor a schedule.
mkdir -p "$tmp/dir"
"$bin" "$rom" --headless --frames 1 --load-state "$tmp/dir" >/dev/null 2>"$tmp/err"; rc=$?
check_eq "folder state: exit" 2 $rc
check_eq "folder state: text" "--load-state $tmp/dir: not a save state file (not a regular file)" "$(cat "$tmp/err")"
"$bin" "$rom" --headless --frames 1 --input "$tmp/dir" >/dev/null 2>"$tmp/err"; rc=$?
check_eq "folder input: exit" 2 $rc
check_eq "folder input: text" "cannot read $tmp/dir: not a file" "$(cat "$tmp/err")"
# A save state whose sound unit says its cycle parity is 2 once left the
# next sprite DMA waiting forever; it is refused with its reason.
"$bin" "$rom" --headless --frames 10 --save-state 5:"$tmp/good.state" >/dev/null 2>&1
python3 - "$tmp/good.state" "$tmp/bad.state" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
at = 32
while at + 8 <= len(b):
    tag, n = b[at:at + 4], struct.unpack_from("<I", b, at + 4)[0]
    if tag == b"APU ":
        b[at + 8] = 2
        break
    at += 8 + n
open(sys.argv[2], "wb").write(b)
PY
timeout 120 "$bin" "$rom" --headless --frames 300 --load-state "$tmp/bad.state" >/dev/null 2>"$tmp/err"; rc=$?
check_eq "corrupted state: exit" 2 $rc
check_eq "corrupted state: text" "--load-state $tmp/bad.state: invalid sound unit state (put)" "$(cat "$tmp/err")"
# Outputs whose writes fail after the open: a device that refuses every
# write. Made in the test's folder where the test may (as root), so a
# faulty program cannot remove the system's own; else /dev/full.
full="$tmp/full"
mknod -m 666 "$full" c 1 7 2>/dev/null || full=/dev/full
for out in "--wav-out $full" "--hash-out $full" "--state-frame 1 --state-out $full" \
           "--mem-frame 1 --mem-out $full" "--frame-log $full" "--ring-out $full" \
           "--trace-frame 1 --trace-out $full" "--screenshot $full"; do
  # shellcheck disable=SC2086
  "$bin" "$rom" --headless --frames 2 $out >/dev/null 2>"$tmp/err"; rc=$?
  check_eq "$out: exit" 2 $rc
  check_eq "$out: text" "cannot write $full: No space left on device" \
    "$(grep -x "cannot write $full: .*" "$tmp/err" | head -1)"
  check_eq "$out: device kept" "character special file" "$(stat -c %F "$full" 2>&1)"
done

# A file-size limit (ulimit -f) is a failed write like a full disk: told
# with the system's reason, exit 2, no temporary left, not a death by
# SIGXFSZ. A stream output onto an old file keeps the old file when its
# writes fail; it is replaced only when the run ends well.
(ulimit -f 100; exec "$bin" "$rom" --frames 40 --save-state 20:"$tmp/limit.state") >/dev/null 2>"$tmp/err"
check_eq "file-size limit, save state: exit" 2 $?
check_eq "file-size limit, save state: text" \
  "--save-state $tmp/limit.state: cannot write the save state file: File too large" "$(cat "$tmp/err")"
check_eq "file-size limit, save state: nothing left" "" "$(cd "$tmp" && ls limit.state* 2>/dev/null)"
for out in "--hash-out" "--wav-out" "--frame-log" "--trace-frame 2 --trace-out"; do
  echo "the old file" >"$tmp/old.out"
  # shellcheck disable=SC2086
  (ulimit -f 4; exec "$bin" "$rom" --frames 100 $out "$tmp/old.out") >/dev/null 2>"$tmp/err"
  check_eq "$out over an old file, limit: exit" 2 $?
  check_eq "$out over an old file, limit: text" "cannot write $tmp/old.out: File too large" "$(cat "$tmp/err")"
  check_eq "$out over an old file, limit: old file kept" "the old file" "$(cat "$tmp/old.out")"
  check_eq "$out over an old file, limit: no temporary" "" "$(cd "$tmp" && ls old.out.tmp-* 2>/dev/null)"
  # shellcheck disable=SC2086
  "$bin" "$rom" --frames 3 $out "$tmp/old.out" >/dev/null 2>&1
  check_eq "$out over an old file: exit" 0 $?
  check "$out over an old file: replaced" bash -c "! grep -q 'the old file' '$tmp/old.out' && test -s '$tmp/old.out'"
  check_eq "$out over an old file: no temporary" "" "$(cd "$tmp" && ls old.out.tmp-* 2>/dev/null)"
done

# Two runs give the same hash lines; --interp-only gives the same machine.
"$bin" "$rom" --frames 90 --hash-out "$tmp/a.txt" --wav-out "$tmp/a.wav" --screenshot "$tmp/a.png" >"$tmp/out" 2>&1
check_eq "run: exit" 0 $?
"$bin" "$rom" --frames 90 --hash-out "$tmp/b.txt" --interp-only >/dev/null 2>&1
check_eq "hash lines repeat" "$(md5sum <"$tmp/a.txt")" "$(md5sum <"$tmp/b.txt")"
check_eq "hash line count" 90 "$(wc -l <"$tmp/a.txt")"
check_eq "stats line" "mode=interpreted frames=90" "$(grep -o '^mode=interpreted frames=90' "$tmp/out")"
check_eq "stats point to the miss-log step" 1 "$(grep -c '^  interpreted: all of it; .*--miss-log FILE' "$tmp/out")"
check_eq "no start-up details without --verbose" 0 "$(grep -c '^ppu: ' "$tmp/out")"
# The WAV header's sizes agree with the bytes written.
size=$(stat -c %s "$tmp/a.wav")
riff=$(od -An -tu4 -j4 -N4 "$tmp/a.wav" | tr -d ' ')
data=$(od -An -tu4 -j40 -N4 "$tmp/a.wav" | tr -d ' ')
check_eq "wav riff size" $((size - 8)) "$riff"
check_eq "wav data size" $((size - 44)) "$data"
check_eq "png signature" "89504e47" "$(od -An -tx1 -N4 "$tmp/a.png" | tr -d ' ')"
# A screenshot every 30 frames: numbered names.
"$bin" "$rom" --frames 61 --screenshot "$tmp/shot.png" --shot-every 30 >/dev/null 2>&1
check_eq "numbered shots" "shot.png shot_00000.png shot_00030.png shot_00060.png" "$(cd "$tmp" && ls shot*.png | tr '\n' ' ' | sed 's/ $//')"

# Outputs that cannot be written are refused before the run, with exit 2.
"$bin" "$rom" --frames 1 --hash-out /nonexistent/dir/h.txt >/dev/null 2>"$tmp/err"; rc=$?
check_eq "unwritable hash: exit" 2 $rc
check_eq "unwritable hash: text" "cannot write /nonexistent/dir/h.txt: No such file or directory" "$(cat "$tmp/err")"
"$bin" "$rom" --frames 1 --mem-out /nonexistent/dir/m.txt --mem-frame 0 >/dev/null 2>"$tmp/err"; rc=$?
check_eq "unwritable mem-out: exit" 2 $rc
# A file output is made when its picture or dump is, never as an empty file
# at the start: a run refused (or killed) before then leaves none behind.
"$bin" "$rom" --frames 1 --screenshot "$tmp/early.png" --state-out "$tmp/early.txt" --state-frame 0 \
  --load-state "$tmp/none.state" >/dev/null 2>&1
check_eq "refused run: exit" 2 $?
check_eq "refused run: no picture or dump made" "" "$(cd "$tmp" && ls early* 2>/dev/null)"

# An output into a pipe whose reader has gone: said with its reason, exit 2,
# not a death by signal. The reader takes one byte and leaves; the run has
# far more than a pipe holds still to write.
"$bin" "$rom" --frames 3000 --hash-out /dev/stdout 2>"$tmp/err" | head -c 1 >/dev/null
check_eq "broken pipe: exit" "2" "${PIPESTATUS[0]}"
check_eq "broken pipe: text" "cannot write /dev/stdout: Broken pipe" "$(cat "$tmp/err")"

# A disk image whose header declares sides the file does not hold.
python3 - "$tmp" <<'PY'
import sys
d = sys.argv[1]
def side():
    s = bytearray(65500)
    s[0] = 1
    s[1:15] = b"*NINTENDO-HVC*"
    s[56] = 2
    return bytes(s)
def head(n):
    return b"FDS\x1a" + bytes([n]) + bytes(11)
open(d + "/none.fds", "wb").write(head(2))
open(d + "/one_of_two.fds", "wb").write(head(2) + side())
open(d + "/short.fds", "wb").write(head(1) + side()[:60000])
PY
while IFS='|' read -r name want; do
  "$bin" "$tmp/$name" --frames 1 >/dev/null 2>"$tmp/err"; rc=$?
  check_eq "$name: exit" 2 $rc
  check_eq "$name: text" "$want" "$(head -1 "$tmp/err")"
done <<LIST
none.fds|$tmp/none.fds: its header declares 2 disk sides, but the file holds none
one_of_two.fds|$tmp/one_of_two.fds: its header declares 2 disk sides, but the file holds 1 (65500 of 131000 bytes)
short.fds|$tmp/short.fds: disk side 1 is 5500 bytes short; the missing bytes read as zeros
LIST
check_eq "refused image: its reason is the one line" "$tmp/none.fds: its header declares 2 disk sides, but the file holds none" \
  "$("$bin" "$tmp/none.fds" --frames 1 2>&1 >/dev/null)"

if [ $fail -eq 0 ]; then echo "runner_cli: all checks passed"; exit 0; fi
exit 1
