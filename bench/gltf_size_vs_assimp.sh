#!/usr/bin/env bash
# The size of what `orvelle gltf` makes of each of the asset library's test models against
# `assimp export MODEL out.glb` (Debian's assimp-utils), packed images left out on both sides
# (their buffer views' bytes subtracted): the whole model joined in one .glb (`gltf MODEL --all`,
# as a user converts a scene), and every .glb of its top-most nodes' QLN files (`qln --all`, then
# `gltf` of each) added up. Prints one line a model and the ratios of the totals.
#   bash bench/gltf_size_vs_assimp.sh [MODEL...]   # default: a sample of the library's models
set -euo pipefail
cd "$(dirname "$0")/.."
command -v assimp >/dev/null || bash scripts/install-deps.sh
cmake --build build --target orvelle >/dev/null
models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  m=/usr/share/assimp/models
  models=("$m"/OBJ/spider.obj "$m"/OBJ/box.obj "$m"/OBJ/cube_usemtl.obj "$m"/OBJ/WusonOBJ.obj
          "$m"/3DS/fels.3ds "$m"/3DS/test1.3ds "$m"/3DS/cubes_with_alpha.3DS "$m"/3DS/RotatingCube.3DS
          "$m"/PLY/cube.ply "$m"/PLY/Wuson.ply "$m"/PLY/float-color.ply "$m"/OBJ/cube_with_vertexcolors.obj "$m"/STL/Spider_ascii.stl "$m"/STL/triangle.stl
          "$m"/OFF/Wuson.off "$m"/Collada/duck.dae "$m"/Collada/sphere.dae "$m"/Collada/teapots.DAE "$m"/Collada/kwxport_test_vcolors.dae
          "$m"/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb
          "$m"/glTF2/BoxTextured-glTF/BoxTextured.gltf "$m"/FBX/box.fbx "$m"/FBX/cubes_with_names.fbx
          "$m"/AC/SphereWithLight.ac "$m"/AC/Wuson.ac)
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# Bytes of a .glb less the buffer views its images name.
glb_bytes() {
  python3 - "$@" <<'PY'
import json, os, struct, sys
total = 0
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    length = struct.unpack_from('<I', data, 12)[0]
    doc = json.loads(data[20:20 + length])
    views = doc.get('bufferViews', [])
    images = sum(views[i['bufferView']]['byteLength'] for i in doc.get('images', []) if 'bufferView' in i)
    total += os.path.getsize(path) - images
print(total)
PY
}
printf "%-28s %10s %10s %10s %7s %7s\n" model joined parts assimp joined parts
ours_total=0 parts_total=0 theirs_total=0
for model in "${models[@]}"; do
  [ -f "$model" ] || continue
  name=$(basename "$model")
  rm -rf "$dir/q" "$dir/g" && mkdir -p "$dir/g"
  if ! build/orvelle qln -q "$model" --all -o "$dir/q" >/dev/null 2>&1; then continue; fi
  if ! assimp export "$model" "$dir/theirs.glb" >/dev/null 2>&1; then continue; fi
  ok=1
  for qln in "$dir"/q/*.[qQ][lL][nN]; do
    build/orvelle gltf -q "$qln" -o "$dir/g/$(basename "${qln%.*}").glb" >/dev/null 2>&1 || ok=0
  done
  build/orvelle gltf -q "$model" --all -o "$dir/ours.glb" >/dev/null 2>&1 || ok=0
  [ "$ok" = 1 ] || continue
  parts=$(glb_bytes "$dir"/g/*.glb)
  ours=$(glb_bytes "$dir/ours.glb")
  theirs=$(glb_bytes "$dir/theirs.glb")
  ours_total=$((ours_total + ours)) parts_total=$((parts_total + parts))
  theirs_total=$((theirs_total + theirs))
  awk -v n="$name" -v a="$ours" -v p="$parts" -v b="$theirs" \
    'BEGIN {printf "%-28s %10d %10d %10d %6.2fx %6.2fx\n", n, a, p, b, a / b, p / b}'
done
awk -v a="$ours_total" -v p="$parts_total" -v b="$theirs_total" \
  'BEGIN {printf "%-28s %10d %10d %10d %6.2fx %6.2fx\n", "total", a, p, b, a / b, p / b}'
