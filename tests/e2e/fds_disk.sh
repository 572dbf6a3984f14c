#!/usr/bin/env bash
# Disk programs through the headless runner with the stand-in BIOS: the
# counter disk loads a file, adds one and writes it back; the disk save
# keeps it across runs, the IPS form carries it too, bad disk saves are
# refused untouched, the BIOS check refuses a wrong BIOS, and a save state
# taken mid-read continues exactly.
# Usage: fds_disk.sh <kestrune-generic> <fixtures/fds build dir> <golden dir>
. "$(dirname "$0")/lib/e2e.sh"
set -u
bin=$1
fx=$2
golden=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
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

cp "$fx/counter.fds" "$fx/counter_raw.fds" "$fx/counter.qd" "$fx/sound.fds" "$fx/standin.bin" "$fx/standin.toml" "$tmp/"
cd "$tmp"
crc=$(python3 -c 'import zlib,sys; print("%08X" % zlib.crc32(open("standin.bin","rb").read()))')
image_sha=$(sha256sum counter.fds | cut -d' ' -f1)

# The program is done, and the disk saved, well before frame 300; the first
# run goes on to 600.
frames=300
run() {  # out name, options...
  local name=$1
  shift
  "$bin" --headless --fds-bios standin.bin --frames $frames --mem-frame $((frames - 1)) --mem-out "$name.mem" "$@" \
    >"$name.out" 2>"$name.err"
  echo $? >"$name.rc"
}

# 1. First run: loads, adds one, writes back; the idle save follows.
frames=600 run first counter.fds --save-file counter.fdssave
check_eq "first: exit" 0 "$(cat first.rc)"
check_eq "first: disk line" "fds: counter.fds, 2 sides, BIOS standin.bin (CRC32 $crc), drive loaded" \
  "$(grep '^fds: counter.fds' first.out)"
check_eq "first: count" 01 "$(mem_byte first.mem 0300)"
check_eq "first: saved line" 1 "$(grep -c '^\[dud disk\] f=[0-9]* saved 1 changed side to counter.fdssave$' first.out)"
check_eq "first: image untouched" "$image_sha" "$(sha256sum counter.fds | cut -d' ' -f1)"

# 2. The save file read by an independent reader.
check_eq "save file" ok "$(python3 - <<'EOF'
import struct, zlib
d = open("counter.fdssave", "rb").read()
img = open("counter.fds", "rb").read()
body = img[16:16 + 2 * 65500]
ok = (d[:8] == b"KVFDSAV\x1a" and struct.unpack_from("<I", d, 8)[0] == 1
      and struct.unpack_from("<I", d, len(d) - 4)[0] == zlib.crc32(d[:-4])
      and struct.unpack_from("<I", d, 12)[0] == zlib.crc32(body)
      and d[35] == 1 and d[40] == 0)
print("ok" if ok else "bad")
EOF
)"

# 3. A restart puts the side back and counts on.
run second counter.fds --save-file counter.fdssave
check_eq "restart: exit" 0 "$(cat second.rc)"
check_eq "restart: put back" 1 "$(grep -c '^fds: disk save counter.fdssave: 1 changed side put back$' second.out)"
check_eq "restart: count" 02 "$(mem_byte second.mem 0300)"

# 4. The IPS form: export without a disk save, import in the next run.
run export counter.fds --no-save --fds-export-ips counter.ips
check_eq "export: exit" 0 "$(cat export.rc)"
check_eq "export: count" 01 "$(mem_byte export.mem 0300)"
# An export that cannot be written says the system's reason (/proc takes no
# new files, whoever runs the test).
run noexport counter.fds --no-save --fds-export-ips /proc/kestrune_counter.ips
check_eq "unwritable export: exit" 2 "$(cat noexport.rc)"
check_eq "unwritable export: message" "cannot write /proc/kestrune_counter.ips: No such file or directory" \
  "$(tail -1 noexport.err)"
run import counter.fds --no-save --fds-import-ips counter.ips
check_eq "import: exit" 0 "$(cat import.rc)"
check_eq "import: line" 1 "$(grep -c '^fds: Mesen save counter.ips: 1 side from it$' import.out)"
check_eq "import: count" 02 "$(mem_byte import.mem 0300)"
# A small independent applier rebuilds the image from the image and the patch.
cat >apply_ips.py <<'EOF'
import sys
image = bytearray(open(sys.argv[1], "rb").read())
patch = open(sys.argv[2], "rb").read()
assert patch[:5] == b"PATCH"
at = 5
while patch[at:at + 3] != b"EOF":
    off = int.from_bytes(patch[at:at + 3], "big")
    size = int.from_bytes(patch[at + 3:at + 5], "big")
    at += 5
    if size == 0:
        count = int.from_bytes(patch[at:at + 2], "big")
        data = patch[at + 2:at + 3] * count
        at += 3
    else:
        data = patch[at:at + size]
        at += size
    if off + len(data) > len(image):
        image.extend(bytes(off + len(data) - len(image)))
    image[off:off + len(data)] = data
open(sys.argv[3], "wb").write(image)
EOF
python3 apply_ips.py counter.fds counter.ips rebuilt.fds
# COUNTER is the last file of side 0: its data byte follows its 16-byte header.
check_eq "ips: rebuilt counter byte" 1 "$(python3 -c '
d = open("rebuilt.fds", "rb").read()[16:]
i = d.find(b"COUNTER ")
print(d[i + 14])')"
check_eq "ips: rebuilt image otherwise equal" 1 "$(cmp -l counter.fds rebuilt.fds | wc -l)"

# 5. Bad disk saves: exit 2, the exact message, the file unchanged.
python3 - <<'EOF'
import struct, zlib
d = bytearray(open("counter.fdssave", "rb").read())
def seal(b):
    b[-4:] = struct.pack("<I", zlib.crc32(bytes(b[:-4])))
    return b
bad = bytearray(d); bad[-1] ^= 0xFF
open("bad_crc.fdssave", "wb").write(bad)
v2 = bytearray(d); v2[8] = 2
open("bad_version.fdssave", "wb").write(seal(v2))
# Two records, side 1 before side 0.
rec0 = d[40:-4]
rec1 = bytearray(rec0); rec1[0] = 1
order = d[:40] + rec1 + rec0 + bytes(4)
order[35] = 2
open("bad_order.fdssave", "wb").write(seal(order))
EOF
for c in "bad_crc:counter.fds:corrupt or truncated" "bad_version:counter.fds:written by a newer version" \
         "bad_order:counter.fds:corrupt or truncated" "counter:sound.fds:made for a different disk image"; do
  name=${c%%:*}
  rest=${c#*:}
  img=${rest%%:*}
  why=${rest#*:}
  cp "$name.fdssave" "probe.fdssave"
  sum=$(sha256sum probe.fdssave | cut -d' ' -f1)
  "$bin" --headless --fds-bios standin.bin --frames 2 "$img" --save-file probe.fdssave >probe.out 2>probe.err
  check_eq "$name: exit" 2 $?
  check_eq "$name: message" \
    "disk save probe.fdssave is $why; not applied, left as it is (move it away to start from the image)" \
    "$(cat probe.err)"
  check_eq "$name: file unchanged" "$sum" "$(sha256sum probe.fdssave | cut -d' ' -f1)"
done

# Every save is attempted: a disk save that cannot be written gives exit 2
# and its message; a scheduled save state that fails still writes the disk
# save of the frames that ran.
# /proc takes no new files, whoever runs the test.
run nowrite counter.fds --save-file /proc/kestrune_counter.fdssave
check_eq "unwritable disk save: exit" 2 "$(cat nowrite.rc)"
# (the idle save and each retry say it; the exit save last)
check_eq "unwritable disk save: message" "cannot write disk save /proc/kestrune_counter.fdssave: No such file or directory; previous file retained" \
  "$(tail -1 nowrite.err)"
rm -f late.fdssave
"$bin" --headless --fds-bios standin.bin --frames 300 counter.fds --save-file late.fdssave \
  --save-state 100:/proc/kestrune_s.state >late.out 2>late.err
check_eq "failed state save: exit" 2 $?
check_eq "failed state save: disk save written" 1 "$(grep -c 'saved 1 changed side to late.fdssave$' late.out)"
check_eq "failed state save: file" 1 "$(test -s late.fdssave && echo 1)"

# 6. The BIOS check: without its .toml the stand-in is not the known dump;
# a .toml that says 4096 bytes refuses it too; a missing --fds-bios file is
# not replaced by another source.
mkdir -p bare && cp standin.bin bare/
"$bin" --headless --fds-bios bare/standin.bin --frames 1 counter.fds >bare.out 2>bare.err
check_eq "bare bios: exit" 2 $?
check_eq "bare bios: message" \
  "bare/standin.bin (--fds-bios) is not the FDS BIOS: 8192 bytes, CRC32 $crc; expected 8192 bytes, CRC32 5E607DCF.
To use the right file, give --fds-bios the RAM Adapter BIOS." "$(cat bare.err)"
mkdir -p small && cp standin.bin small/ && printf 'crc32 = "0x%s"\nsize = 4096\n' "$crc" >small/standin.toml
"$bin" --headless --fds-bios small/standin.bin --frames 1 counter.fds >small.out 2>small.err
check_eq "4096 toml: exit" 2 $?
check_eq "4096 toml: message" \
  "small/standin.bin (--fds-bios) is not the FDS BIOS: 8192 bytes, CRC32 $crc; expected 4096 bytes, CRC32 $crc.
To use the right file, give --fds-bios the RAM Adapter BIOS." "$(cat small.err)"
"$bin" --headless --fds-bios missing.bin --frames 1 counter.fds >missing.out 2>missing.err
check_eq "missing bios: exit" 2 $?
check_eq "missing bios: message" "Cannot read the FDS BIOS missing.bin (--fds-bios)." "$(cat missing.err)"
"$bin" --headless --frames 1 counter.fds >none.out 2>none.err
check_eq "no bios: exit" 2 $?
check_eq "no bios: first line" "counter.fds needs the Famicom Disk System BIOS, and none is selected." "$(head -1 none.err)"

# 7. The other image forms run the same program.
for img in counter_raw.fds counter.qd; do
  run "form_$img" "$img" --no-save
  check_eq "$img: count" 01 "$(mem_byte "form_$img.mem" 0300)"
done

# 8. A state saved while the BIOS reads the disk (frame 21), or after the
# write (frame 80, the disk changed), continues with the same hash lines as
# the run that never stopped.
"$bin" --headless --fds-bios standin.bin --frames 200 counter.fds --no-save --hash-out full.hash \
  --save-state 21:mid.state --save-state 80:late.state >full.out 2>&1
check_eq "mid-read state: first run" 0 $?
for c in mid:21 late:80; do
  name=${c%%:*}
  at=${c#*:}
  "$bin" --headless --fds-bios standin.bin --frames 200 counter.fds --no-save --hash-out "$name.hash" \
    --load-state "$name.state" >"$name.out" 2>&1
  check_eq "$name state: second run" 0 $?
  check_eq "$name state: hash lines" "$(sed -n "$((at + 2)),200p" full.hash | md5sum)" "$(md5sum <"$name.hash")"
done
"$bin" --headless --fds-bios standin.bin --frames 30 counter_raw.fds --no-save --fds-profile mesen2 \
  --load-state mid.state >other.out 2>other.err
check_eq "state of other options: exit" 2 $?
check_eq "state of other options: message" \
  "--load-state mid.state: save state of another disk image or FDS options" "$(cat other.err)"

# 9. A hidden window run: the disk save lands in saves/ beside the program
# at exit, and the state shortcut writes saves/<stem>.state.
saves="$(dirname "$bin")/saves"
rm -f "$saves/counter.fdssave" "$saves/counter.state"
printf '[Gamepad.Shortcuts]\nsave_state = leftstick\n' >pad.ini
printf '150 leftstick\n151 -\n' >pad.txt
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1 "$bin" counter.fds --fds-bios standin.bin \
  --hidden --uncapped --exit-after 200 --virtual-pad pad.txt --config "$tmp/pad.ini" --verbose >window.out 2>window.err
check_eq "window: exit" 0 $?
check_eq "window: disk save written" 1 "$(test -s "$saves/counter.fdssave" && echo 1)"
check_eq "window: state written" 1 "$(test -s "$saves/counter.state" && echo 1)"
check_eq "window: state line" 1 "$(grep -c '^\[dud state\] f=150 STATE SAVED$' window.out)"
rm -f "$saves/counter.fdssave" "$saves/counter.state"

# 10. Disk sound. The sound program plays a square wave at pitch 600 with
# master volume 0, then from frame 60 with master volume 3.
wav_check() {  # wav file -> "freq ratio"
  python3 - "$1" <<'EOF2'
import struct, sys
d = open(sys.argv[1], "rb").read()
rate = struct.unpack_from("<I", d, 24)[0]
s = struct.unpack_from("<%dh" % ((len(d) - 44) // 2), d, 44)
fps = 1789773 / 29780.5
def seg(f0, f1):
    return s[int(f0 / fps * rate):int(f1 / fps * rate)]
def freq(x):
    m = sum(x) / len(x)
    ups = [i for i in range(1, len(x)) if x[i - 1] < m <= x[i]]
    return (len(ups) - 1) / ((ups[-1] - ups[0]) / rate)
def p2p(x):
    return max(x) - min(x)
a, b = seg(30, 60), seg(75, 115)
print("%.3f %.4f" % (freq(a), p2p(b) / p2p(a)))
EOF2
}
expected_hz=$(python3 -c 'print(1789773 * 600 / 4194304)')
for profile in mesen mesen2 hardware; do
  "$bin" --headless --fds-bios standin.bin --frames 120 sound.fds --no-save --fds-profile $profile \
    --wav-out "sound_$profile.wav" >"sound_$profile.out" 2>&1
  check_eq "sound $profile: exit" 0 $?
  read -r hz ratio < <(wav_check "sound_$profile.wav")
  check_eq "sound $profile: pitch within 0.5%" 1 "$(python3 -c "print(int(abs($hz / $expected_hz - 1) < 0.005))")"
  # Levels 63 (36 x 32 x 63 / 1152) and 24 (14 x 32 x 63 / 1152, rounded down).
  check_eq "sound $profile: master volume 3 against 0" 1 \
    "$(python3 -c "print(int(24 / 63 - 0.01 <= $ratio <= 25 / 63 + 0.01))")"
  check_eq "sound $profile: golden" "$(cat "$golden/sound_$profile.sha256")" "$(sha256sum <"sound_$profile.wav" | cut -d' ' -f1)"
done
# The frame log of a disk program ends each record with the 171-byte disk
# sound block, whose pitch field says 600 once the program runs.
"$bin" --headless --fds-bios standin.bin --frames 40 sound.fds --no-save --frame-log sound.cycframe \
  --frame-log-frames 39:39 >/dev/null 2>&1
check_eq "frame log: disk sound block" "171 600" "$(python3 - <<'EOF2'
import struct
d = open("sound.cycframe", "rb").read()
r = d[12:]
n, p, c, fb, dsize = struct.unpack_from("<5I", r, 16)
at = 36 + 32 + 256 + 2048 + n + p + c + fb
print(dsize, struct.unpack_from("<H", r, at + 4)[0], end="")
assert len(r) == at + dsize
EOF2
)"

# A state taken while the sound plays continues it exactly: the disk sound
# unit travels in the state. (The WAV bytes themselves differ after a load:
# the mixer's output filters are not part of save states.)
for profile in mesen mesen2 hardware; do
  "$bin" --headless --fds-bios standin.bin --frames 120 sound.fds --no-save --fds-profile $profile \
    --save-state "40:snd_$profile.state" --state-frame 100 --state-out "whole_$profile.txt" >/dev/null 2>&1
  "$bin" --headless --fds-bios standin.bin --frames 120 sound.fds --no-save --fds-profile $profile \
    --load-state "snd_$profile.state" --state-frame 100 --state-out "rest_$profile.txt" >/dev/null 2>&1
  check_eq "sound $profile: state has the sound lines" 5 "$(grep -c '^fds\.\(vol\|mod\|sound\|wave\|mod_table\) ' "rest_$profile.txt")"
  check_eq "sound $profile: state round trip" "$(md5sum <"whole_$profile.txt")" "$(md5sum <"rest_$profile.txt")"
done

if [ $fail -ne 0 ]; then
  echo "some checks failed"
  exit 1
fi
echo "all disk checks passed"
