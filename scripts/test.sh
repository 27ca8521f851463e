#!/usr/bin/env bash
# Installs what is needed, builds Tidra with the sanitizers and runs every test;
# then the tests of the parallel loops once more under ThreadSanitizer.
# TIDRA_SANITIZE=OFF builds the tests without them. Compiles through ccache
# when it is installed (scripts/ccache.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh
stage install scripts/install-deps.sh
# The includes follow the map of layers (also a test below, with the script's own test).
stage layers python3 scripts/check-layers.py
sanitize=${TIDRA_SANITIZE:-ON}
dir=build/test
[ "$sanitize" = "ON" ] || dir=build/test-plain
source scripts/ccache.sh
# The sanitizer build is clang's, and the fuzz targets build in it from the
# same libraries (scripts/fuzz.sh): one copy of the model's objects for both.
compilers=()
if [ "$sanitize" = "ON" ]; then
  compilers=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTIDRA_BUILD_FUZZ=ON)
fi
# A build folder made with another compiler (gcc's, before the sanitizer
# build was clang's) is configured afresh: CMake would stop once on the change.
if [ "$sanitize" = "ON" ] && [ -f "$dir/CMakeCache.txt" ] &&
   ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14$' "$dir/CMakeCache.txt"; then
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# A compiler warning fails the build (TIDRA_WARNINGS_AS_ERRORS=OFF: it does
# not), here and in the ThreadSanitizer and fuzz builds.
stage configure cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${ccache_args[@]}" "${compilers[@]}" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR="${TIDRA_WARNINGS_AS_ERRORS:-ON}" \
      -DTIDRA_SANITIZE="$sanitize" -DTIDRA_BUILD_TESTS=ON -DTIDRA_BUILD_BENCH=ON
stage build cmake --build "$dir"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each test program runs whole, its cases shuffled (the cases one by one are
# for `ctest -R <Suite>`; see tests/CMakeLists.txt).
stage tests ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" -LE case
if [ "$sanitize" = "ON" ]; then
  bash scripts/threads.sh  # its own stages: threads-configure, threads-build, threads-tests
fi
