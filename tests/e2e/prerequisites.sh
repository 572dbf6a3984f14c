#!/usr/bin/env bash
# What the build did not find when it was configured. Tests that need it
# are not part of the suite at all, so no test of their own can say so:
# each missing thing is one line here, a failure under CI.
# Usage: prerequisites.sh [REASON...]   (one argument per missing thing)
set -u
. "$(dirname "$0")/lib/e2e.sh"
for reason in "$@"; do e2e_lacks "$reason"; done
[ $# -eq 0 ] && echo "every prerequisite was found"
exit $fail
