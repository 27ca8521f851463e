#!/usr/bin/env bash
# Measures .ci/run on a fresh clone of this repository's HEAD and prints the
# wall and CPU time of each stage (install, layers, configure, build, tests,
# fuzz build, fuzz run).
#
#   scripts/ci-times.sh [--cpus LIST] [--cache DIR] [--rev REV] [--keep]
#
# --rev REV    measures that commit instead of HEAD
# --cpus 0,1   runs CI on those cores only (taskset), as on a two-core machine
# --cache DIR  the compiler cache to use; without it a new, empty one (a cold
#              run). Give the folder of an earlier run again for a warm one.
# --keep       keeps the clone (and the new cache) instead of removing them
set -euo pipefail
cd "$(dirname "$0")/.."
cpus= cache= rev=HEAD keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --cpus) cpus=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --rev) rev=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--cpus LIST] [--cache DIR] [--rev REV] [--keep]" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tidra-ci-times.XXXXXX")
new_cache=0
if [ -z "$cache" ]; then
  cache=$work/ccache
  new_cache=1
fi
cleanup() {
  if [ "$keep" = 0 ]; then
    rm -rf "$work/clone"
    [ "$new_cache" = 1 ] && rm -rf "$cache"
  fi
}
trap cleanup EXIT
rev=$(git rev-parse --short "$rev")
git clone -q "$(pwd)" "$work/clone"
git -C "$work/clone" checkout -q "$rev"
times=$work/stages
: > "$times"
runner=()
[ -n "$cpus" ] && runner=(taskset -c "$cpus")
start=$(date +%s.%N)
status=0
(cd "$work/clone" && TIDRA_CCACHE_DIR=$cache TIDRA_STAGE_TIMES=$times "${runner[@]}" .ci/run \
   >"$work/ci.log" 2>&1) || status=$?
end=$(date +%s.%N)
echo "clone $rev, cores ${cpus:-all ($(nproc))}, cache $cache"
awk -v total="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" '
  { wall[$1] += $2; cpu[$1] += $3 + $4; if (!($1 in seen)) { seen[$1] = 1; order[n++] = $1 } }
  END {
    printf "%-15s %10s %10s\n", "stage", "wall s", "CPU s"
    for (i = 0; i < n; i++) { s = order[i]; printf "%-15s %10.1f %10.1f\n", s, wall[s], cpu[s]; w += wall[s]; c += cpu[s] }
    printf "%-15s %10.1f %10.1f\n", "stages", w, c
    printf "%-15s %10.1f\n", ".ci/run", total
  }' "$times"
echo "log: $work/ci.log (exit $status)"
[ "$keep" = 1 ] || echo "(the clone is removed; --keep keeps it)"
exit $status
