# Sourced by the build and test scripts: `stage NAME command...` runs the
# command and prints "[stage] NAME: wall W s, cpu C s" (CPU = user + system
# time of everything the command ran), which bench/build_budget.sh collects.
kes_children_cpu() {
  # The second line of `times`: user and system time of waited-for children.
  # `times` runs in this shell (a pipe or $(...) would ask a subshell, whose
  # children are not ours); the caller reads the figure from KES_CPU.
  local f
  f=$(mktemp)
  times >"$f"
  KES_CPU=$(awk 'NR == 2 {
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); t += p[1] * 60 + p[2] }
    printf "%.1f", t }' "$f")
  rm -f "$f"
}
stage() {
  local name=$1
  shift
  local w0 c0 rc=0
  w0=$(date +%s.%N)
  kes_children_cpu
  c0=$KES_CPU
  "$@" || rc=$?
  local w1 c1
  w1=$(date +%s.%N)
  kes_children_cpu
  c1=$KES_CPU
  awk -v n="$name" -v w0="$w0" -v w1="$w1" -v c0="$c0" -v c1="$c1" -v rc="$rc" \
    'BEGIN { printf "[stage] %s: wall %.0f s, cpu %.0f s%s\n", n, w1 - w0, c1 - c0, rc ? " (failed)" : "" }'
  return $rc
}
