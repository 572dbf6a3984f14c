#!/usr/bin/env bash
# The README's examples, as a reader would type them: its input schedule
# (taken from the README itself) must start the demo, so the picture at the
# end of the example run differs from a run with no input (the title), and
# every headless option the README names must be one the program takes.
# Usage: readme_commands.sh README KESTRUNE WORK_DIR
set -u
. "$(dirname "$0")/lib/e2e.sh"
readme=$1
kestrune=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
# The indented lines after "This starts the demo" are the schedule.
awk '/This starts the demo/ { on = 1; next } on && /^      [0-9]/ { sub(/^ +/, ""); print; seen = 1; next }
     on && seen { exit }' "$readme" >"$work/play.txt"
check "README holds an input schedule" test -s "$work/play.txt"
cmd=$(tr -s ' \n' ' ' <"$readme" | grep -oE '`build/kestrune --headless [^`]*`' | head -1 | tr -d '`')
check "README names the command that runs it" test -n "$cmd"
(cd "$work" && eval "$(echo "$cmd" | sed "s|^build/kestrune|\"$kestrune\"|")") >"$work/run.out" 2>&1
check "the README's command exits 0" test $? -eq 0
check "it wrote its screenshot" test -s "$work/shot.png"
"$kestrune" --headless --frames 600 --screenshot "$work/title.png" >/dev/null 2>&1
check "the schedule started the game (the picture is not the title's)" bash -c "! cmp -s '$work/shot.png' '$work/title.png'"
# Every option the README shows in backticks is one the program knows.
help=$("$kestrune" --help-all 2>&1)
check "--help exits 0" "$kestrune" --help >/dev/null 2>&1
for opt in $(grep -oE '`--[a-z0-9-]+' "$readme" | tr -d '`' | grep -vxE -- '--help(-all)?' | sort -u); do
  check "README's $opt is a program option" grep -qe "$opt" <<<"$help"
done
# The own-game commands write their miss log, pictures and shipped folder
# where git does not see them: a checkout stays clean after a round.
src=$(cd "$(dirname "$readme")" && pwd)
if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  outputs=$(awk '/^## Your own game/ { on = 1; next } /^## / { on = 0 } on' "$readme" |
    grep -oE -- '--(miss-log|prefix|screenshot) [^ `]+' | awk '{print $2}' | sort -u)
  check "README's own-game commands name their outputs" test -n "$outputs"
  for out in $outputs; do
    check "README's own-game output $out is ignored by git" git -C "$src" check-ignore -q --no-index "$out"
  done
fi
[ $fail -eq 0 ] && rm -rf "$work"
exit $fail
