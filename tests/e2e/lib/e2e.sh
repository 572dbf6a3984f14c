# Shared helpers of the end-to-end scripts (sourced, bash). Every wait here
# is bounded by a deadline far above what a loaded machine needs and ends
# early on its readiness signal, so a slow start never fails a test and a
# hung program never hangs one.
#
#   check NAME COMMAND...          runs COMMAND; "ok: NAME" or "FAIL: NAME"
#   check_eq NAME EXPECTED ACTUAL  compares two texts; the FAIL line shows both
#   free_port                      prints a loopback TCP port nobody holds now
#   wait_for_file FILE [SECONDS] [PID]          waits until FILE is non-empty
#   wait_for_line FILE REGEX [SECONDS] [PID]    waits until a line of FILE matches
#   e2e_missing REASON             a prerequisite (a tool, the public ROMs, a
#                                  fixture the build makes) is missing: ends
#                                  the script. In CI (CI=true) one "FAIL:"
#                                  line and exit 1; else one "skipped: REASON"
#                                  line and the result of the checks so far
#   e2e_lacks REASON               the same for a part of a script that the
#                                  rest does without: the line, and in CI
#                                  fail=1; the script goes on (the caller
#                                  leaves the part out)
# Every missing prerequisite goes through these two, so that a run that
# could not test never passes in CI.
# The waits return 0 on the signal and 1 at the deadline or when PID (the
# program that should give the signal) has ended without giving it.
# fail is 1 once any check failed; scripts end with `exit $fail`.

fail=0
E2E_DEADLINE=${E2E_DEADLINE:-240}

check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok: $name"
  else
    echo "FAIL: $name"
    fail=1
  fi
}

check_eq() {
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAIL: $1: expected [$2] got [$3]"
    fail=1
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# e2e_wait SECONDS PID COMMAND...: polls COMMAND every 50 ms.
e2e_wait() {
  local end=$((SECONDS + $1)) pid=$2
  shift 2
  while :; do
    "$@" && return 0
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      "$@"  # the program may have written its signal just before it ended
      return
    fi
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}

wait_for_file() { e2e_wait "${2:-$E2E_DEADLINE}" "${3:-}" test -s "$1"; }

wait_for_line() { e2e_wait "${3:-$E2E_DEADLINE}" "${4:-}" grep -qE -- "$2" "$1"; }

e2e_lacks() {
  if [ "${CI:-}" = "true" ]; then
    echo "FAIL: $1 (a missing prerequisite fails in CI)"
    fail=1
  else
    echo "skipped: $1"
  fi
}

e2e_missing() {
  e2e_lacks "$1"
  exit $fail
}
