#!/usr/bin/env bash
# What a fresh checkout costs to build and test, so that a change sees what it
# adds: from a fresh clone of HEAD, pinned to a few cores, with an empty
# compiler cache (a new machine has none), it times
#   setup  (scripts/setup.sh: the game program and its demo run)
#   ci     (.ci/run, which is scripts/test.sh: the rest of the build, the
#           main ctest pass, the sanitizer builds and their ctest passes)
# and prints each stage's wall and CPU time, the ten slowest tests and the
# ten slowest compile units. Measures and prints; never asserts.
# Usage: bench/build_budget.sh [--cores 0,1] [--keep] [--no-ci | --no-setup]
#   --cores LIST  CPUs to pin to (taskset list; default 0,1: a 2-core machine)
#   --keep        keep the clone (its path is printed)
#   --no-ci       time setup only
#   --no-setup    time .ci/run alone on the fresh clone, as CI runs it
# The clone is made in $BUDGET_DIR (default: a new folder under /tmp). Dear
# ImGui's sources are copied from this checkout when it has them, so the
# figure does not include their download.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cores=0,1
keep=0
ci=1
setup=1
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --no-ci) ci=0; shift ;;
    --no-setup) setup=0; shift ;;
    *) echo "usage: bench/build_budget.sh [--cores LIST] [--keep] [--no-ci | --no-setup]" >&2; exit 2 ;;
  esac
done
work=${BUDGET_DIR:-$(mktemp -d /tmp/kes-budget.XXXXXX)}
clone=$work/kestrune
# The clone sits beside a link to shared/, as a checkout does, so the
# conformance tests find the public ROMs.
mkdir -p "$work"
[ -e "$work/shared" ] || ln -s "$(cd "$root/../shared" 2>/dev/null && pwd || echo /nonexistent)" "$work/shared"
rm -rf "$clone"
git clone -q "$root" "$clone" || exit 1
[ -d "$root/third_party/imgui-src" ] && mkdir -p "$clone/third_party" && cp -r "$root/third_party/imgui-src" "$clone/third_party/"
export CCACHE_DIR=$work/ccache
rm -rf "$CCACHE_DIR"
ncores=$(echo "$cores" | tr ',' '\n' | awk -F- '{ n += NF == 2 ? $2 - $1 + 1 : 1 } END { print n }')
echo "fresh clone of $(git -C "$root" rev-parse --short HEAD) in $clone, pinned to CPUs $cores ($ncores cores), empty compiler cache"

timed() {
  # timed NAME LOG COMMAND...: wall and CPU (user + system of all children).
  local name=$1 log=$2
  shift 2
  local t0=$SECONDS
  /usr/bin/time -f "%e %U %S" -o "$work/$name.time" taskset -c "$cores" "$@" >"$log" 2>&1
  local rc=$?
  read -r wall user sys <"$work/$name.time"
  awk -v n="$name" -v w="$wall" -v u="$user" -v s="$sys" -v rc=$rc -v c="$ncores" \
    'BEGIN { printf "%-6s wall %5.1f min  cpu %6.1f min  (%.0f%% of %d cores)%s\n", n, w / 60, (u + s) / 60,
             100 * (u + s) / (w * c), c, rc ? "  FAILED (exit " rc ")" : "" }'
  return $rc
}

cd "$clone" || exit 1
[ $setup -eq 1 ] && timed setup "$work/setup.log" bash scripts/setup.sh
if [ $ci -eq 1 ]; then
  timed ci "$work/ci.log" bash .ci/run
  grep '^\[stage\]' "$work/ci.log" | sed 's/^/  /'
  grep -E '^[0-9]+% tests passed|tests failed out of' "$work/ci.log" | sed 's/^/  /'
fi

echo "ten slowest tests (seconds, last ctest pass of build/):"
cost=$clone/build/Testing/Temporary/CTestCostData.txt
[ -f "$cost" ] && awk 'NF == 3 { printf "%8.1f  %s\n", $3, $1 }' "$cost" | sort -rn | head -10
echo "ten slowest compile units and links of build/ (seconds of wall time, from ninja's log):"
[ -f "$clone/build/.ninja_log" ] &&
  awk 'NR > 1 { t[$4] = ($2 - $1) / 1000 } END { for (o in t) printf "%8.1f  %s\n", t[o], o }' "$clone/build/.ninja_log" |
  sort -rn | head -10
if [ $keep -eq 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
