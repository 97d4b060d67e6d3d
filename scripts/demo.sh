#!/usr/bin/env bash
# Installs what the demo needs when it is missing (nothing of the tests' toolchain), builds the
# command, the plug-in and the renderer (a release build, in build-demo/), and runs the demo into
# out/ (or $1): the QLN and VUE exports of the built-in scene with its textures, the scene as
# glTF and as a picture.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-out}"
bash scripts/install-deps.sh demo
# A folder of its own: the tests' build keeps its settings.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF \
  -DORVELLE_BENCH=OFF
cmake --build build-demo -j "$(nproc)"
mkdir -p "$out"
./build-demo/orvelle demo "$out"
./build-demo/orvelle gltf "$out/demo.qln" --vue "$out/demo.vue" -o "$out/demo.glb"
./build-demo/orvelle preview "$out/demo.qln" -o "$out/demo.png" --view four
cat <<END

The demo is in $out/:
  $out/demo.qln   the table and everything below it, as the plug-in's QLN export writes it
  $out/demo.vue   the table and the lamp, frames 0 to 30 every 5th, as the VUE export writes it
  $out/demo.glb   both as glTF 2.0 (the lamp's frames as an animation): open it in any glTF viewer
  $out/demo.png   the picture: four views of the QLN file, with its textures
Look inside:   ./build-demo/orvelle dump $out/demo.qln | less
               ./build-demo/orvelle check $out/demo.qln
Install it:    cmake --install build-demo --prefix ~/.local   (or: sudo cmake --install build-demo)
END
