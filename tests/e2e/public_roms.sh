#!/usr/bin/env bash
# Public test ROMs run through the program itself, results read from the
# --mem-out text. Usage: public_roms.sh <kestrune-generic> <roms dir>
set -u
. "$(dirname "$0")/lib/e2e.sh"
bin=$1
roms=$2
[ -d "$roms" ] || e2e_missing "public test ROMs not found at $roms"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

# nestest: run all official tests (START), then the unofficial ones (SELECT);
# $02 and $03 hold the first failure's code and stay 0 when all pass.
printf '10 START\n20 -\n200 SELECT\n210 -\n' >"$tmp/nestest.txt"
"$bin" "$roms/nestest/nestest.nes" --ram-init zeros --frames 400 --input "$tmp/nestest.txt" \
  --mem-out "$tmp/nestest.mem" --mem-frame 399 >/dev/null 2>&1
codes=$(awk '$1 == "ram" && $2 == "0000:" {print $5 $6}' "$tmp/nestest.mem")
if [ "$codes" != "0000" ]; then
  echo "FAIL nestest: error bytes \$02/\$03 = $codes"
  fails=$((fails + 1))
fi

# blargg multi-test ROMs: $6000 holds the result (0 = passed) under the
# DE B0 61 signature once the suite has finished.
while read -r rom frames align; do
  last=$((frames - 1))
  "$bin" "$roms/$rom" --frames "$frames" --align "$align" --mem-out "$tmp/m.txt" --mem-frame "$last" >/dev/null 2>&1
  row=$(awk '$1 == "wram" && $2 == "0000:" {print $3, $4, $5, $6}' "$tmp/m.txt")
  if [ "$row" != "00 DE B0 61" ]; then
    echo "FAIL $rom (align $align): status row [$row]"
    fails=$((fails + 1))
  fi
done <<'LIST'
blargg/instr_test-v5/all_instrs.nes 3000 0
blargg/instr_test-v5/official_only.nes 3000 0
blargg/cpu_interrupts_v2/cpu_interrupts.nes 1200 0
blargg/apu_test/apu_test.nes 1200 0
blargg/ppu_vbl_nmi/ppu_vbl_nmi.nes 2400 2
LIST

if [ $fails -eq 0 ]; then echo "public_roms: all passed"; exit 0; fi
exit 1
