#!/usr/bin/env bash
# Configures the release build build/release and builds the targets given:
# the one build that scripts/run.sh and scripts/run-example.sh share. Both
# configure it here, alike (no tests, through ccache when it is installed:
# scripts/ccache.sh), so that neither rebuilds what the other built.
#
# Usage: scripts/build-release.sh TARGET...
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || { echo "usage: $0 TARGET..." >&2; exit 2; }
source scripts/ccache.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "${ccache_args[@]}" -DTIDRA_BUILD_TESTS=OFF
cmake --build build/release --target "$@"
