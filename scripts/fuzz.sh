#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in the sanitizer build of
# scripts/test.sh, build/test (clang-14, address and undefined-behaviour
# sanitizers, the libraries with the fuzzer's coverage), from its libraries,
# and runs each for a budget of seconds (default 60) from a scratch copy of its
# checked-in corpus, fuzz/corpus/<name>. Fails on any finding: the log and the
# reproducer stay in build/test/fuzz-runs/<target>/. TIDRA_FUZZ_JOBS targets run at once (default 4).
# The targets that build HDF files from their bytes take inputs of up to 16 kB
# from the start (-max_len, -len_control=0), so that real data sets are built.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
stage install scripts/install-deps.sh
budget=${1:-60}
jobs=${TIDRA_FUZZ_JOBS:-4}
dir=build/test
source scripts/ccache.sh
# A build folder made with another compiler is configured afresh (scripts/test.sh).
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# The options of scripts/test.sh's sanitizer build, so that the two share one build.
stage fuzz-configure cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ccache_args[@]}" \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIDRA_BUILD_FUZZ=ON \
      -DCMAKE_COMPILE_WARNING_AS_ERROR="${TIDRA_WARNINGS_AS_ERRORS:-ON}" \
      -DTIDRA_SANITIZE=ON -DTIDRA_BUILD_TESTS=ON -DTIDRA_BUILD_BENCH=ON >/dev/null
names=()
for src in fuzz/*Fuzz.cpp; do
  n=$(basename "$src" Fuzz.cpp)
  names+=("$n")
done
stage fuzz-build cmake --build "$dir" --target "${names[@]/#/fuzz_}"

runs=$(pwd)/$dir/fuzz-runs
targets=$(pwd)/$dir/fuzz
rm -rf "$runs"
mkdir -p "$runs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local n=$1 here=$runs/$1 extra=()
  case $n in HDF4Read|HDF5Read|ScanletExport) extra=(-max_len=16384 -len_control=0) ;; esac
  mkdir -p "$here/corpus"
  [ -d "fuzz/corpus/$n" ] && cp -r "fuzz/corpus/$n/." "$here/corpus/"
  if (cd "$here" && "$targets/fuzz_$n" corpus -max_total_time="$budget" -timeout=5 -rss_limit_mb=2048 \
        -artifact_prefix="$here/" -print_final_stats=1 "${extra[@]}" >log 2>&1); then
    echo "$n: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$here/log" | grep -o '[0-9]*$') runs, no finding"
  else
    echo "$n: FINDING, see $here/log and $(ls "$here" | grep -E '^(crash|timeout|oom|leak|slow-unit)-' | head -1)"
    return 1
  fi
}

run_all() {
  local failed=0 pids=() n p
  for n in "${names[@]}"; do
    run_one "$n" > "$runs/$n.result" 2>&1 &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
      wait "${pids[0]}" || failed=1
      pids=("${pids[@]:1}")
    fi
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  for n in "${names[@]}"; do cat "$runs/$n.result"; done
  return $failed
}
stage fuzz-run run_all
