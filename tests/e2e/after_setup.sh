#!/usr/bin/env bash
# A new user's road after scripts/setup.sh. A fresh build folder is made by
# setup's own build step (the line of scripts/setup.sh, so its targets and
# nothing else); then README's commands run as written, with a fixture
# cartridge as the user's game: the game build on that folder's engine, the
# generic program, and the shipping step, whose folder is copied where the
# builder's ROM path does not exist and run there. A game configure on a
# folder that lacks a library the game links names the command that builds
# it, and that command is enough.
# Usage: after_setup.sh SOURCE_DIR FIXTURES_DIR ENGINE_DIR WORK_DIR
set -u
. "$(dirname "$0")/lib/e2e.sh"
src=$1
fixtures=$2
engine=$3
work=$4
rm -rf "$engine" "$work"
mkdir -p "$work/games"
command -v ca65 >/dev/null && command -v ld65 >/dev/null ||
  e2e_missing "ca65/ld65 are needed to assemble the cartridge (scripts/deps.sh installs cc65)"
ca65 "$fixtures/native_nrom.s" -o "$work/own.o" && ld65 -C "$fixtures/native_nrom.cfg" "$work/own.o" -o "$work/games/own.nes"
rom=$work/games/own.nes
check "fixture cartridge assembled" test -s "$rom"

# Setup's build step, into a fresh folder beside the test's build folder (at
# the same depth, so the compiler cache of that build serves it).
line=$(grep -E '^KES_BUILD_TARGETS=.* bash scripts/build\.sh build$' "$src/scripts/setup.sh")
check "scripts/setup.sh builds through scripts/build.sh" test -n "$line"
start=$SECONDS
(cd "$src" && eval "${line% build} \"\$engine\"") >"$work/setup-build.log" 2>&1
rc=$?
check "setup's build step" test $rc -eq 0
if [ $rc -ne 0 ]; then
  tail -20 "$work/setup-build.log"
  exit 1
fi
echo "setup's build step: $((SECONDS - start)) s (${line%% bash*})"
check "it built no test program" test ! -e "$engine/tests/unit_cpu"

# README's commands, as a reader in the checkout types them: its names of
# folders and files stand for this test's.
as_here() {
  sed -E -e "s#/path/to/game\\.nes#$rom#g" -e "s#(^|[ =])build-mygame#\\1$work/build-mygame#g" \
    -e "s#=build( |\$)#=$engine\\1#g" -e "s#^build/#$engine/#" -e "s#(^| )dist/#\\1$work/dist/#g" \
    -e "s#(^| )game\\.nes( |\$)#\\1$rom\\2#g"
}
mapfile -t own < <(awk '/^## Your own game/ { on = 1; next } on && /^## / { exit }
  on && /^    / { sub(/^ +/, ""); print; got = 1; next } on && got { exit }' "$src/README.md" |
  sed -e ':a' -e '/\\$/N; s/\\\n */ /; ta')
check_eq "README's own-game block: configure, build, run" 3 "${#own[@]}"
check "the configure step reuses the engine of build/" grep -q -- '-DKESTRUNE_ENGINE_DIR=build ' <<<"${own[0]:-}"

# A library the game links is missing (one it links through others): the
# refusal names the command that builds what a game needs, and that command
# is enough.
mv "$engine/console/libkes_console.a" "$work/held.a"
(cd "$src" && eval "$(as_here <<<"${own[0]}" | sed "s#$work/build-mygame#$work/refused#")") >"$work/refused.log" 2>&1
check "configure refuses an engine folder without the console library" test $? -ne 0
fix=$(tr -s ' \n' ' ' <"$work/refused.log" |
      sed -nE 's/.*build what a game needs with: (cmake --build [^ ]+ --target [a-z0-9_ -]+[a-z0-9]).*/\1/p')
check "the refusal names the command that builds it" grep -q "^cmake --build $engine --target .* kes_console" <<<"$fix"
(cd "$src" && eval "$fix") >"$work/fix.log" 2>&1
check "that command builds it" test $? -eq 0 -a -s "$engine/console/libkes_console.a"
# The steps below take the folder as setup left it, whatever happened here.
[ -s "$engine/console/libkes_console.a" ] || mv "$work/held.a" "$engine/console/libkes_console.a"
rm -rf "$work/refused" "$work/held.a"

# The game build on setup's folder, and its program.
start=$SECONDS
for i in 0 1; do
  cmd=$(as_here <<<"${own[$i]}")
  (cd "$src" && eval "$cmd") >"$work/own-$i.log" 2>&1
  rc=$?
  check "README: ${own[$i]}" test $rc -eq 0
  [ $rc -ne 0 ] && { grep -m5 -E 'rror|missing' "$work/own-$i.log" || tail -20 "$work/own-$i.log"; exit 1; }
done
echo "game build on setup's folder: $((SECONDS - start)) s"
run=$(as_here <<<"${own[2]}")
# The window's road needs a display; the same program runs headless here.
(cd "$src" && eval "$run --headless --frames 120") >"$work/run.out" 2>&1
check "README: ${own[2]} (headless) runs its own cartridge" test $? -eq 0
check "with native code" grep -q '^mode=native frames=120 ' "$work/run.out"

# The generic program, as README names it.
generic=$(tr -s ' \n' ' ' <"$src/README.md" | grep -oE '`build/kestrune-generic [^`]*`' | head -1 | tr -d '`')
check "README names build/kestrune-generic with a cartridge" test -n "$generic"
(cd "$src" && eval "$(as_here <<<"$generic") --headless --frames 60") >"$work/generic.out" 2>&1
check "README: $generic (headless)" test $? -eq 0
check "on the interpreter" grep -q '^mode=interpreted frames=60 ' "$work/generic.out"

# Shipping: the installed folder, copied elsewhere, where the ROM the game
# was built from is gone; the player brings the cartridge.
ship=$(grep -m1 -E '^ +cmake --install ' "$src/README.md" | sed -E 's/^ +//')
check "README names the install step" test -n "$ship"
(cd "$src" && eval "$(as_here <<<"$ship")") >"$work/install.log" 2>&1
check "README: $ship" test $? -eq 0
player="$work/player/My Games"
mkdir -p "$work/player"
cp -r "$work/build-mygame/dist" "$player"
mv "$rom" "$work/games/moved.nes"
: >"$work/player/empty.nes"
looked="looked for $player/own.nes, a .nes file in $player holding its program, $rom and the path in $player/rom.cfg"
want="no cartridge found for this program: $looked; give its path ($player/kestrune /path/to/own.nes), or copy it beside the program"
# case | what lies beside the program | exit | what the run says
while IFS='|' read -r name beside code says; do
  rm -f "$player"/*.nes "$player/rom.cfg"
  case "$beside" in
    same-name) cp "$work/games/moved.nes" "$player/own.nes" ;;
    other-name) cp "$work/games/moved.nes" "$player/Own Game (World).nes" ;;
    other-cartridge) cp "$work/player/empty.nes" "$player/other.nes" ;;
    rom-cfg) echo "$work/games/moved.nes" >"$player/rom.cfg" ;;
  esac
  "$player/kestrune" --headless --frames 30 >"$work/ship.out" 2>"$work/ship.err"
  check_eq "shipped, $name: exit" "$code" $?
  if [ "$code" = 0 ]; then
    check "shipped, $name: $says" grep -q "^$says" "$work/ship.out"
  else
    check_eq "shipped, $name: message" "$says" "$(cat "$work/ship.err")"
  fi
done <<CASES
the cartridge beside it under its own name|same-name|0|mode=native frames=30
the cartridge beside it under another name|other-name|0|mode=native frames=30
only another file beside it|other-cartridge|2|$want
the cartridge named by rom.cfg|rom-cfg|0|mode=native frames=30
nothing anywhere|none|2|$want
CASES
# A window run with the launcher switched off says the same, and writes no
# settings file.
rm -f "$player"/*.nes "$player/rom.cfg"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTRUNE_NO_LAUNCHER=1 timeout 120 "$player/kestrune" --no-save \
  >"$work/ship.out" 2>"$work/ship.err"
check_eq "shipped, window run without a cartridge: exit" 2 $?
check_eq "shipped, window run without a cartridge: message" "$want" "$(grep -v '^\[' "$work/ship.err")"
# With the launcher, the same run asks for the player's copy of the game,
# rather than call a file the player never had moved or deleted.
if command -v xvfb-run >/dev/null; then
  mkdir -p "$work/ship-cfg"
  (cd "$work/ship-cfg" && QEL_SCRIPT="wait:2;texts:$work/said.txt;quit" SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 \
    QEL_FORCE_USABLE_BOUNDS=1280x800 timeout 120 xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$player/kestrune" --config "$work/ship-cfg/config.ini" >/dev/null 2>"$work/ship-launcher.err")
  check_eq "shipped, launcher without a cartridge: quits" 0 $?
  check "shipped, launcher without a cartridge: asks for the player's copy" \
    grep -qx 'text: Choose your copy of own: "Browse For ROM" below.' "$work/said.txt"
  check "shipped, launcher without a cartridge: no file called unreadable" test -z "$(grep unreadable "$work/said.txt")"
else
  e2e_lacks "xvfb-run is needed to see the shipped game's launcher"
fi

[ $fail -eq 0 ] && rm -rf "$work" "$engine"
exit $fail
