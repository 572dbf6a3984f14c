#!/usr/bin/env bash
# The README's game build of one's own cartridge. A cartridge that is not
# the demo (a fixture assembled here) is built twice:
#  - the quick form, on the engine libraries of this build folder
#    (-DKESTRUNE_ENGINE_DIR): only the game's own files may be compiled;
#  - from scratch, in a fresh folder beside this build folder (at the same
#    depth, so that a compiler cache shared with this build can serve it).
# Both programs must be the same machine code and give the same outputs; the
# quick one must run that cartridge with native code, with the interpreter's
# hash lines, and carry that cartridge's digest for its launcher. Refusals at
# configure time are checked too.
# Usage: own_cartridge.sh SOURCE_DIR FIXTURES_DIR ENGINE_DIR WORK_DIR SCRATCH_DIR
set -u
. "$(dirname "$0")/lib/e2e.sh"
src=$1
fixtures=$2
engine=$3
work=$4
scratch=$5
rm -rf "$work" "$scratch"
mkdir -p "$work"
if ! command -v ca65 >/dev/null || ! command -v ld65 >/dev/null; then
  echo "FAIL: ca65/ld65 are needed to assemble the cartridge (scripts/deps.sh installs cc65)"
  exit 1
fi
ca65 "$fixtures/native_nrom.s" -o "$work/own.o" && ld65 -C "$fixtures/native_nrom.cfg" "$work/own.o" -o "$work/own.nes"
check "fixture cartridge assembled" test -s "$work/own.nes"
rom=$work/own.nes
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4

# Refused when configured, each with its reason on the message.
printf 'just some text, not a cartridge\n' >"$work/text.nes"
head -c 16 "$rom" >"$work/bad_board.nes"
printf '\xF0' | dd of="$work/bad_board.nes" bs=1 seek=6 conv=notrunc 2>/dev/null  # board 15 -> 255 in byte 6's high nibble
printf '\xF0' | dd of="$work/bad_board.nes" bs=1 seek=7 conv=notrunc 2>/dev/null
tail -c +17 "$rom" >>"$work/bad_board.nes"
mkdir -p "$work/a_folder.nes"
head -c 100 "$rom" >"$work/short.nes"
while IFS='|' read -r name rom_arg expect; do
  rm -rf "$work/refused"
  cmake -S "$src" -B "$work/refused" "${gen[@]}" -DKESTRUNE_ENGINE_DIR="$engine" -DKESTRUNE_GAME_ROM="$rom_arg" \
    >"$work/refused.log" 2>&1
  rc=$?
  check "configure refuses $name" test $rc -ne 0
  # CMake folds long messages: compare with the folds undone.
  check "configure names the reason for $name" grep -qF "$expect" <(tr -s ' \n' ' ' <"$work/refused.log")
done <<CASES
a missing ROM|$work/missing.nes|does not exist
a folder|$work/a_folder.nes|is a folder
a text file|$work/text.nes|is not a cartridge (no iNES header
an unsupported board|$work/bad_board.nes|needs board (mapper) 255
a truncated cartridge|$work/short.nes|$work/short.nes is truncated: its header asks for $(stat -c %s "$rom") bytes, the file has 100
CASES
rm -rf "$work/refused"
cmake -S "$src" -B "$work/refused" "${gen[@]}" -DKESTRUNE_ENGINE_DIR=/nonexistent -DKESTRUNE_GAME_ROM="$rom" \
  >"$work/refused.log" 2>&1
check "configure refuses a folder that holds no engine" test $? -ne 0
check "the message says how to build the engine" grep -qF "Build the engine first" <(tr -s ' \n' ' ' <"$work/refused.log")
rm -rf "$work/refused"

# The quick form.
quick=$work/quick
start=$SECONDS
cmake -S "$src" -B "$quick" "${gen[@]}" -DKESTRUNE_ENGINE_DIR="$engine" -DKESTRUNE_GAME_ROM="$rom" \
  >"$work/quick-configure.log" 2>&1
check "quick form configures" test $? -eq 0
cmake --build "$quick" --target kestrune -j "$jobs" >"$work/quick-build.log" 2>&1
rc=$?
check "quick form builds target kestrune" test $rc -eq 0
if [ $rc -ne 0 ]; then
  grep -m5 -E 'No rule|rror' "$work/quick-build.log" || tail -20 "$work/quick-configure.log" "$work/quick-build.log"
  exit 1
fi
echo "quick game build: $((SECONDS - start)) s"
# Only the game's own files were compiled: its translation (one file or
# several), the program entry and the launcher's record of the expected ROM.
compiled=$(grep -oE 'Building CXX object [^ ]+' "$work/quick-build.log" | awk '{print $4}' | sort | tr '\n' ' ')
echo "compiled: $compiled"
others=$(grep -oE 'Building CXX object [^ ]+' "$work/quick-build.log" | awk '{print $4}' |
         grep -vE '/native_game/native_(game|part_[0-9]+)\.cpp\.o$|/entry/main\.cpp\.o$|/launcher_build_game\.cpp\.o$')
check_eq "nothing of the engine compiled again" "" "$others"

"$quick/kestrune" "$rom" --frames 300 --hash-out "$work/n.txt" --wav-out "$work/n.wav" >"$work/n.out" 2>&1
check "native run exits 0" test $? -eq 0
"$quick/kestrune" "$rom" --frames 300 --hash-out "$work/i.txt" --interp-only >"$work/i.out" 2>&1
check "interpreted run exits 0" test $? -eq 0
grep '^mode=' "$work/n.out"
check "cycles ran natively" grep -Eq '^mode=native frames=300 .*native_cycles=[1-9][0-9]* \(([1-9]|0\.[0-9]*[1-9])' "$work/n.out"
check "300 hash lines" test "$(wc -l <"$work/n.txt")" -eq 300
check "hash lines equal the interpreter's" cmp -s "$work/n.txt" "$work/i.txt"
digest=$(tail -c +17 "$rom" | sha256sum | cut -d' ' -f1)
check "launcher expects this cartridge's digest" grep -q "vui_build_expected_sha256 = \"$digest\"" \
  "$quick/launcher/launcher_build_game.cpp"

# Run with no ROM path, the program opens the cartridge it was built from.
"$quick/kestrune" --headless --frames 300 --hash-out "$work/d.txt" >"$work/d.out" 2>&1
check "with no ROM path it runs its own cartridge" cmp -s "$work/n.txt" "$work/d.txt"

# The README's miss-log round: an interpreted run logs where native code
# was missing, and the build that reads the log translates more.
before_share=$(sed -nE 's/^mode=native .*\(([0-9.]+)%\).*/\1/p' "$work/n.out")
"$quick/kestrune" "$rom" --interp-only --frames 300 --miss-log "$work/game.miss" >"$work/m.out" 2>&1
check "miss-log run exits 0" test $? -eq 0
cmake -S "$src" -B "$quick" -DKESTRUNE_GAME_MISS_LOGS="$work/game.miss" >>"$work/quick-configure.log" 2>&1 &&
  cmake --build "$quick" --target kestrune -j "$jobs" >>"$work/quick-build.log" 2>&1
check "build with the miss log" test $? -eq 0
"$quick/kestrune" "$rom" --frames 300 --hash-out "$work/n2.txt" >"$work/n2.out" 2>&1
after_share=$(sed -nE 's/^mode=native .*\(([0-9.]+)%\).*/\1/p' "$work/n2.out")
echo "native share: $before_share% before the miss log, $after_share% after"
check "no less native after the miss log" awk -v a="$after_share" -v b="$before_share" 'BEGIN { exit !(a >= b && a > 0) }'
check "hash lines unchanged by the miss log" cmp -s "$work/n.txt" "$work/n2.txt"

# Shipping: the installed folder holds the program and the launcher's assets.
cmake --install "$quick" --prefix "$work/dist" >"$work/install.log" 2>&1
check "install into a folder" test $? -eq 0
check "installed program" test -x "$work/dist/kestrune"
check "installed launcher fonts" test -n "$(ls "$work/dist/assets/fonts" 2>/dev/null)"
"$work/dist/kestrune" "$rom" --headless --frames 300 --hash-out "$work/x.txt" >"$work/x.out" 2>&1
check "installed program runs the cartridge" cmp -s "$work/n.txt" "$work/x.txt"

# From scratch: the whole engine built anew for this game. (The quick
# folder now reads the miss log; the scratch build is given it too.)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=$src CCACHE_NOHASHDIR=1
start=$SECONDS
cmake -S "$src" -B "$scratch" "${gen[@]}" "${launcher[@]}" -DKESTRUNE_GAME_ROM="$rom" -DKES_BUILD_TESTS=OFF \
  -DKESTRUNE_GAME_MISS_LOGS="$work/game.miss" \
  >"$work/scratch-configure.log" 2>&1 &&
  cmake --build "$scratch" --target kestrune -j "$jobs" >"$work/scratch-build.log" 2>&1
rc=$?
check "from-scratch game build" test $rc -eq 0
[ $rc -ne 0 ] && { tail -20 "$work/scratch-build.log"; exit 1; }
echo "from-scratch game build: $((SECONDS - start)) s"
"$scratch/kestrune" "$rom" --frames 300 --hash-out "$work/s.txt" --wav-out "$work/s.wav" >"$work/s.out" 2>&1
check "from-scratch run exits 0" test $? -eq 0
"$quick/kestrune" "$rom" --frames 300 --wav-out "$work/n2.wav" >/dev/null 2>&1
check "same hash lines as the quick build" cmp -s "$work/n2.txt" "$work/s.txt"
check "same WAV as the quick build" cmp -s "$work/n2.wav" "$work/s.wav"
check_eq "same statistics line" "$(grep '^mode=' "$work/n2.out")" "$(grep '^mode=' "$work/s.out")"
for section in .text .rodata .data; do
  objcopy -O binary --only-section=$section "$quick/kestrune" "$work/q$section" 2>/dev/null
  objcopy -O binary --only-section=$section "$scratch/kestrune" "$work/s$section" 2>/dev/null
  check "same $section as the from-scratch program" cmp -s "$work/q$section" "$work/s$section"
done
[ $fail -eq 0 ] && rm -rf "$work" "$scratch"
exit $fail
