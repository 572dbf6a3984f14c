#!/usr/bin/env bash
# The AccuracyCoin harness through the headless runner: a stand-in ROM with
# known result bytes gives the exact report and exit code, a ROM that never
# readies its menu times out, and the public ROM runs to its report.
# Usage: acccoin_cli.sh <kestrune-generic> <roms dir> <fixtures dir>
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
roms=$2
fixtures=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if command -v ca65 >/dev/null && command -v ld65 >/dev/null; then
  ca65 "$fixtures/harness_acccoin.s" -o "$tmp/h.o" && ld65 -C "$fixtures/harness_acccoin.cfg" "$tmp/h.o" -o "$tmp/h.nes"
  ca65 "$fixtures/state_mmc3.s" -o "$tmp/m.o" && ld65 -C "$fixtures/state_mmc3.cfg" "$tmp/m.o" -o "$tmp/m.nes"

  "$bin" "$tmp/h.nes" --acccoin --no-save --interp-only >"$tmp/out" 2>"$tmp/err"
  check_eq "stand-in: exit" 1 $?
  expected=$(printf '%s\n' \
    "  [FAIL] Fail H                       \$401=46 (error H)" \
    "  [FAIL] Fail 0                       \$403=02 (error 0)" \
    "  [----] Not run                      \$404=00" \
    "  [SKIP] Skipped                      \$405=FF" \
    "AccuracyCoin: 3/7 passed, 2 failed, 1 skipped, 1 not run")
  check_eq "stand-in: report" "$expected" "$(grep -v '^mode=\|^ppu:' "$tmp/out")"
  check_eq "stand-in: ended by the driver" "mode=interp-only frames=325" "$(grep '^mode=' "$tmp/out" | cut -d' ' -f1-2)"

  # --frames cuts the run short; the report still follows.
  "$bin" "$tmp/h.nes" --acccoin --no-save --frames 100 >"$tmp/out" 2>&1
  check_eq "frames limit: exit" 1 $?
  check_eq "frames limit: report" "AccuracyCoin: 0/7 passed, 0 failed, 0 skipped, 7 not run" "$(tail -1 "$tmp/out")"

  # A ROM that never readies the menu: the driver gives up in frame 3600.
  "$bin" "$tmp/m.nes" --acccoin --no-save --ram-init zeros >"$tmp/out" 2>&1
  check_eq "no menu: mode line" "mode=interpreted frames=3601 TIMEOUT" \
    "$(grep '^mode=' "$tmp/out" | sed 's/ cycles=.*)//' )"
else
  e2e_lacks "ca65/ld65 not found: the stand-in ROM"
fi

rom="$roms/accuracycoin/AccuracyCoin.nes"
if [ -f "$rom" ]; then
  "$bin" "$rom" --acccoin --no-save >"$tmp/out" 2>&1
  rc=$?
  last=$(tail -1 "$tmp/out")
  echo "$last"
  if [[ "$last" =~ ^AccuracyCoin:\ ([0-9]+)/([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped,\ ([0-9]+)\ not\ run$ ]]; then
    want=0
    [ "${BASH_REMATCH[3]}" -gt 0 ] || [ "${BASH_REMATCH[5]}" -gt 0 ] && want=1
    check_eq "public rom: exit" $want $rc
    check_eq "public rom: rows" 141 "${BASH_REMATCH[2]}"
  else
    check_eq "public rom: report line" "AccuracyCoin: ..." "$last"
  fi
else
  e2e_lacks "public test ROMs not found at $roms: the AccuracyCoin run"
fi

[ $fail -eq 0 ]
