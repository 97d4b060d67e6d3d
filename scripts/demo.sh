#!/usr/bin/env bash
# Installs what the demo needs when it is missing (nothing of the tests' toolchain), builds the
# command and the plug-in, and runs the demo: demo.qln and demo.vue in out/ (or $1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh demo
# A folder of its own: the tests' build keeps its settings.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_TESTS=OFF \
  -DORVELLE_BENCH=OFF
cmake --build build-demo -j "$(nproc)" --target orvelle orvelle_module
mkdir -p "${1:-out}"
./build-demo/orvelle demo "${1:-out}"
