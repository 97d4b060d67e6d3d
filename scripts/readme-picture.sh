#!/usr/bin/env bash
# Makes the README's picture, docs/demo-preview.png: the demo exported with its textures, then
# drawn by `orvelle preview` in four views with its seams.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target orvelle orvelle_module
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
./build/orvelle demo "$work" >/dev/null
mkdir -p docs
./build/orvelle preview "$work/demo.qln" -o docs/demo-preview.png --view four --seams \
  --size 800x600
