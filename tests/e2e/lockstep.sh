#!/usr/bin/env bash
# Lock-step runs: every frame on the fast paths and on the reference model,
# compared whole (see runner/lockstep.h). One group per call so that ctest
# can run the groups side by side.
# Usage: lockstep.sh demo <kestrune> <demo input>
#        lockstep.sh fixtures <kestrune-generic> <fixtures dir>
#        lockstep.sh roms <kestrune-generic> <roms dir> <folder below it>
#        lockstep.sh acccoin <kestrune-generic> <roms dir>
#        lockstep.sh sweep <kestrune-generic> <ROM or disk image files, folders of them, fixture sources *.s,
#                                              bios=FILE (the disk BIOS for the disk images after it)>
. "$(dirname "$0")/lib/e2e.sh"
set -u
group=$1
bin=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0
runs=0

# name, options...: the run must end with the lock-step line and exit 0
# (any exit status where partial=1: a harness run cut short reports its
# unfinished suite in its status).
lockstep() {
  local name=$1
  shift
  runs=$((runs + 1))
  "$bin" "$@" --lockstep >"$tmp/out.txt" 2>&1
  local rc=$?
  [ "${partial:-0}" = 1 ] && rc=0
  if [ $rc -ne 0 ] || ! grep -q '^lockstep: .* identical' "$tmp/out.txt"; then
    echo "FAIL $name: $(grep -m1 'lockstep\|error\|cannot' "$tmp/out.txt")"
    fails=$((fails + 1))
  fi
}

case $group in
  demo)
    input=$3
    lockstep "demo native align 0 with audio" --frames 600 --input "$input" --wav-out "$tmp/a.wav"
    for a in 1 2 3; do lockstep "demo native align $a" --frames 150 --input "$input" --align $a; done
    lockstep "demo interpreted" --frames 150 --input "$input" --interp-only --align 2
    lockstep "demo PAL" --frames 200 --input "$input" --region pal --wav-out "$tmp/p.wav"
    # The reset button in the middle of a game: native code starts over from the vector.
    printf '150 START\n160 -\n300 RESET\n' >"$tmp/reset.txt"
    lockstep "demo native with a reset" --frames 400 --input "$tmp/reset.txt" --wav-out "$tmp/r.wav"
    lockstep "demo Famicom reset" --frames 400 --input "$tmp/reset.txt" --console famicom --align 1
    ;;
  fixtures)
    fixtures=$3
    if ! command -v ca65 >/dev/null || ! command -v ld65 >/dev/null; then
      e2e_missing "ca65/ld65 not found"
    fi
    for f in state_mmc3 native_mmc1 lockstep_mmc2; do
      ca65 "$fixtures/$f.s" -o "$tmp/$f.o" && ld65 -C "$fixtures/$f.cfg" "$tmp/$f.o" -o "$tmp/$f.nes" || {
        echo "FAIL $f: fixture does not assemble"
        exit 1
      }
      lockstep "$f align 0" "$tmp/$f.nes" --no-save --frames 400 --wav-out "$tmp/$f.wav"
      for a in 1 2 3; do lockstep "$f align $a" "$tmp/$f.nes" --no-save --frames 120 --align $a; done
      lockstep "$f PAL" "$tmp/$f.nes" --no-save --frames 120 --region pal
    done
    # A program that asks for the reset button, and gets it.
    ca65 "$fixtures/reset_request.s" -o "$tmp/reset_request.o" &&
      ld65 -C "$fixtures/reset_request.cfg" "$tmp/reset_request.o" -o "$tmp/reset_request.nes" || {
      echo "FAIL reset_request: fixture does not assemble"
      exit 1
    }
    printf '15 RESET\n' >"$tmp/reset.txt"
    for a in 0 1 2 3; do
      lockstep "reset_request align $a" "$tmp/reset_request.nes" --no-save --frames 60 --align $a --input "$tmp/reset.txt"
    done
    ;;
  roms)
    roms=$3
    if [ ! -d "$roms" ]; then
      e2e_missing "public test ROMs not found at $roms"
    fi
    # Each ROM at one alignment, the next ROM at the next, so that a family
    # covers all four; the first of a family also in PAL.
    a=0
    for rom in "$roms/$4"/*.nes; do
      [ -f "$rom" ] || continue
      lockstep "$(basename "$rom") align $a" "$rom" --no-save --frames 150 --align $a
      [ $a -eq 0 ] && lockstep "$(basename "$rom") PAL" "$rom" --no-save --frames 60 --region pal
      a=$(((a + 1) % 4))
    done
    ;;
  acccoin)
    roms=$3
    if [ ! -f "$roms/accuracycoin/AccuracyCoin.nes" ]; then
      e2e_missing "AccuracyCoin not found under $roms"
    fi
    # The first half of the suite through its harness: the result itself is
    # the conformance tests' business, identity of the two models is this one's.
    partial=1 lockstep "AccuracyCoin" "$roms/accuracycoin/AccuracyCoin.nes" --no-save --acccoin --frames 2000
    printf '10 START\n20 -\n200 SELECT\n210 -\n' >"$tmp/nestest.txt"
    lockstep "nestest" "$roms/nestest/nestest.nes" --no-save --ram-init zeros --frames 400 --input "$tmp/nestest.txt"
    ;;
  sweep)
    # Every cartridge and disk image given, 600 frames with audio output and
    # 600 without, from power-on at alignment 0. A fixture source NAME.s is
    # assembled with its NAME.cfg first; one that needs more than that is
    # skipped by name (its builds come as files or folders of their own).
    shift 2
    carts=()
    bios=""
    unassembled=""
    add() {  # a disk image runs on the BIOS named before it
      case $1 in
        *.fds | *.qd)
          if [ -z "$bios" ]; then
            echo "FAIL $(basename "$1"): a disk image, and no bios= before it"
            fails=$((fails + 1))
            return
          fi
          carts+=("$1|$bios")
          ;;
        *) carts+=("$1|") ;;
      esac
    }
    for arg in "$@"; do
      if [ "${arg#bios=}" != "$arg" ]; then
        bios=${arg#bios=}
      elif [ -d "$arg" ]; then
        for rom in "$arg"/*.nes "$arg"/*.fds "$arg"/*.qd; do [ -f "$rom" ] && add "$rom"; done
      elif [ "${arg%.s}" != "$arg" ]; then
        name=$(basename "${arg%.s}")
        if ! command -v ca65 >/dev/null || ! command -v ld65 >/dev/null; then
          unassembled+=" $name"
          continue
        fi
        if ca65 "$arg" -o "$tmp/$name.o" 2>/dev/null && ld65 -C "${arg%.s}.cfg" "$tmp/$name.o" -o "$tmp/$name.nes" 2>/dev/null; then
          add "$tmp/$name.nes"
        else
          echo "$name: not a cartridge on its own (assembled elsewhere with its variants): skipped"
        fi
      elif [ -f "$arg" ]; then
        add "$arg"
      else
        e2e_lacks "$arg not found"
      fi
    done
    [ -n "$unassembled" ] && e2e_lacks "ca65/ld65 not found: the fixtures$unassembled"
    for entry in "${carts[@]}"; do
      rom=${entry%|*}
      disk=()
      [ -n "${entry#*|}" ] && disk=(--fds-bios "${entry#*|}")
      lockstep "$(basename "$rom") with audio" "$rom" "${disk[@]}" --no-save --frames 600 --wav-out "$tmp/sweep.wav"
      lockstep "$(basename "$rom") silent" "$rom" "${disk[@]}" --no-save --frames 600
    done
    ;;
  *)
    echo "unknown group $group"
    exit 2
    ;;
esac

# A group that found nothing to run proves nothing.
[ $runs -eq 0 ] && [ $fails -eq 0 ] && e2e_missing "no runs in group $group"
if [ $fails -eq 0 ] && [ $fail -eq 0 ]; then
  echo "lockstep $group: $runs runs identical"
  exit 0
fi
exit 1
