#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: demo.qln and demo.vue in out/ (or $1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target orvelle orvelle_module
mkdir -p "${1:-out}"
./build/orvelle demo "${1:-out}"
