#!/usr/bin/env bash
# Looks for data races in the parallel loops: builds with ThreadSanitizer the
# tests of the parallel helper, the geometry and the hydrodynamic step, and the
# thread-count tests of the bottom shear, the hydrodynamic results, the
# turbulence, transport and settling (clang-14) under
# build/tsan, and runs them on three threads, every loop on them however small
# (TIDRA_THREADS_EVERY_LOOP). Fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
dir=build/tsan
source scripts/ccache.sh
CC=clang-14 CXX=clang++-14 stage threads-configure cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "${ccache_args[@]}" -DCMAKE_COMPILE_WARNING_AS_ERROR="${TIDRA_WARNINGS_AS_ERRORS:-ON}" \
      -DTIDRA_SANITIZE=OFF -DTIDRA_THREAD_SANITIZE=ON -DTIDRA_BUILD_TESTS=ON \
      -DTIDRA_BUILD_BENCH=OFF -DTIDRA_SHARED_LIBRARIES=OFF >/dev/null
# Program and the tests of it that run here.
runs=("test_foundation:Parallel*:*/ParallelLoops.*" "test_geometry:*" "test_hydro_step_scheme:*"
      "test_hydro_step_momentum:*" "test_hydro_step_level:*" "test_hydro_step_velocity:*" "test_hydro_step_direction:*"
      "test_hydro_step_radiation:*" "test_hydro_step_relaxation:*" "test_hydro_step_bottom:*Threads*"
      "test_hydro_output_results:*Threads*" "test_advection_diffusion:*Threads*"
      "test_settling:*Threads*" "test_turbulence:*Threads*:*DoesNotDependOnTheColumns*")
stage threads-build cmake --build "$dir" --target "${runs[@]%%:*}"
export OMP_NUM_THREADS=3 TIDRA_THREADS_EVERY_LOOP=1
export TSAN_OPTIONS="ignore_noninstrumented_modules=1 halt_on_error=1"
run_one() {
  local program=${1%%:*} filter=${1#*:} path
  path=$(find "$dir/tests" -name "$program" -type f -perm -u+x | head -1)
  # The allocation-counting tests count nothing under the sanitizer, whose operator new wins.
  (cd "$(dirname "$path")" && "./$program" --gtest_filter="$filter-*Allocation*" --gtest_brief=1 > "$program.tsan.log" 2>&1) ||
    { echo "$program: see $(dirname "$path")/$program.tsan.log"; tail -40 "$(dirname "$path")/$program.tsan.log"; return 1; }
  echo "$program: no race"
}
run_all() {
  local failed=0 r
  for r in "${runs[@]}"; do run_one "$r" || failed=1; done
  return $failed
}
stage threads-tests run_all
