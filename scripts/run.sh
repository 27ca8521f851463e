#!/usr/bin/env bash
# Installs what is needed, builds Tidra in release and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTIDRA_BUILD_TESTS=OFF
cmake --build build/release
if [ -x build/release/app/tidra ]; then
  exec build/release/app/tidra "$@"
else
  echo "Built the libraries; the program tidra is not part of this build yet."
fi
