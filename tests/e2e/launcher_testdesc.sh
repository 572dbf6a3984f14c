#!/usr/bin/env bash
# The launcher with test descriptors under Xvfb: a ROM patch prepared at
# PLAY, a patch of another release refused on page 4, the setup wizard and
# a fake background job with a close that waits for it.
# Usage: launcher_testdesc.sh LAUNCHER_TEST PATCH_FIXTURES
set -u
. "$(dirname "$0")/lib/e2e.sh"
launcher=$1
fx=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LIBGL_ALWAYS_SOFTWARE=1 QEL_FORCE_USABLE_BOUNDS=1280x800
run() { xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$launcher" "$@"; }
sha1() { sha1sum "$1" | cut -d' ' -f1; }

cp "$fx/source.bin" "$work/Game.nes"
cp "$fx/grow.ips" "$work/grow.ips"
mkdir -p "$work/cache"
crc=$(python3 -c 'import sys,zlib; print("%08x" % zlib.crc32(open(sys.argv[1],"rb").read()))' "$work/Game.nes")
want_sha1=$(sha1 "$fx/grow.ips.expected")
play="click:957,706"  # PLAY at the footer's right edge of the 1100x768 window

patch_desc() {  # $1: expected SHA-1 of the patched ROM
  cat <<DESC
console_id = nes
expected_crc32 = $crc
rom_patch_option = 1
rom_patch_cache_dir = $work/cache
rom_patch_expected_sha1 = $1
settings.rom_patch_enabled = 1
settings.rom_patch_path = $work/grow.ips
DESC
}

# PLAY with the patch: the game gets the cache file, named after both digests.
patch_desc "$(echo "$want_sha1" | tr a-f A-F)" >"$work/patch.desc"
out=$(QEL_SCRIPT="wait:3;$play" run "$work/patch.desc" "$work/Game.nes" "$work/config.ini" 2>"$work/err1"); rc=$?
cache="$work/cache/$(sha1 "$work/Game.nes")-$(sha1 "$work/grow.ips").nes"
check_eq "patched play exits 0" 0 "$rc"
check_eq "patched play hands over the cache file" "result=0 path=$cache" "$out"
check_eq "cache file is the patched ROM" "$want_sha1" "$(sha1 "$cache" 2>/dev/null)"
check "the ROM itself is unchanged" cmp -s "$fx/source.bin" "$work/Game.nes"

# Another release's digest: page 4 shows why and nothing is written.
rm -rf "$work/cache" && mkdir -p "$work/cache"
patch_desc "0000000000000000000000000000000000000000" >"$work/wrong.desc"
out=$(QEL_SCRIPT="wait:3;$play;wait:5" run "$work/wrong.desc" "$work/Game.nes" "$work/config2.ini" 2>"$work/err2"); rc=$?
check_eq "refused patch stays in the launcher" "result=1 path=" "$out"
check "page 4 shows the patch message" grep -q "^\[probe\] text This executable was built for a different patch release.$" "$work/err2"
check "page 4 is the ROM PATCH section" grep -q "^\[probe\] text No patch selected\|^\[probe\] text .*grow.ips$" "$work/err2"
check_eq "nothing written to the cache" "" "$(ls -A "$work/cache")"

# setup_always opens the wizard.
printf 'setup_jobs = 1\nsetup_always = 1\n' >"$work/wizard.desc"
out=$(QEL_SMOKE_FRAMES=10 run "$work/wizard.desc" "$work/Game.nes" "$work/config3.ini" 2>"$work/err3"); rc=$?
check_eq "wizard run quits" "result=1 path=" "$out"
check "the wizard opens" grep -q "^\[probe\] popup First-run setup$" "$work/err3"
check "without a job there is no progress modal" bash -c "! grep -q 'popup Setup progress' '$work/err3'"

# A fake job: find its button, start it, close mid-job; the close waits.
printf 'setup_jobs = 1\nsetup_always = 1\nbuild_required = 1\nfake_job = wait:%s/go\n' "$work" >"$work/job.desc"
QEL_SMOKE_FRAMES=10 run "$work/job.desc" "$work/Game.nes" "$work/config4.ini" >/dev/null 2>"$work/err4"
rect=$(grep '^\[probe\] button Convert raw dump…|' "$work/err4" | tail -1 | cut -d'|' -f2)
read -r x0 y0 x1 y1 enabled <<<"$rect"
check_eq "the generate button is enabled" 1 "${enabled:-0}"
click="click:$(( (${x0:-0} + ${x1:-0}) / 2 )),$(( (${y0:-0} + ${y1:-0}) / 2 ))"
QEL_SMOKE_FRAMES=40 QEL_SCRIPT="wait:5;$click;wait:100000" run "$work/job.desc" "$work/Game.nes" \
  "$work/config5.ini" >"$work/out5" 2>"$work/err5" &
pid=$!
check "the progress modal shows" wait_for_line "$work/err5" '^\[probe\] popup Setup progress$' "" "$pid"
check "the close waits for the job" wait_for_line "$work/err5" '^\[probe\] text Closing when this job finishes.$' "" "$pid"
touch "$work/go"
wait "$pid"; rc=$?
check_eq "closed launcher quits" "0 result=1 path=" "$rc $(cat "$work/out5")"
check "the job ended before the launcher" grep -q '^\[fake\] job done$' "$work/err5"

# A preparation that chains a rebuild which restarts the game: result 3.
printf 'setup_jobs = 1\nsetup_always = 1\nbuild_required = 1\nbuild_after_sources = 1\nrestart_after_job = 1\nfake_job = ok\n' \
  >"$work/restart.desc"
QEL_SMOKE_FRAMES=10 run "$work/restart.desc" "$work/Game.nes" "$work/config6.ini" >/dev/null 2>"$work/err6"
rect=$(grep '^\[probe\] button Generate & rebuild…|' "$work/err6" | tail -1 | cut -d'|' -f2)
read -r x0 y0 x1 y1 enabled <<<"$rect"
click="click:$(( (${x0:-0} + ${x1:-0}) / 2 )),$(( (${y0:-0} + ${y1:-0}) / 2 ))"
out=$(QEL_SMOKE_FRAMES=3000 QEL_SCRIPT="wait:5;$click;wait:100000" run "$work/restart.desc" "$work/Game.nes" \
  "$work/config7.ini" 2>/dev/null)
check_eq "a rebuild that restarts ends the launcher with 3" "result=3 path=$work/Game.nes" "$out"
exit $fail
