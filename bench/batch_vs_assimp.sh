#!/usr/bin/env bash
# The time per model of `orvelle batch --gltf --preview` (one process for every model: QLN
# export of every top-most node, textures, a glTF binary and a picture each) against a loop of
# `assimp export MODEL out.glb` (Debian's assimp-utils; one process a model, glTF only), over a
# sample of the asset library's test models that both read. The batch on one core (CORE, default
# the first core this script may run on) and on all; the loop on one core; also the batch without
# --preview, to show what the pictures cost. Rounds interleaved, the best of each kept.
# Outputs go to a folder in ORVELLE_BENCH_DIR (default /tmp): a tmpfs (/dev/shm) leaves out the
# disk's syncs, which each output file's replacement waits for.
#   bash bench/batch_vs_assimp.sh [ROUNDS] [MODEL...]   # default: 3 rounds, the sample below
#   CORE=7 ORVELLE_BENCH_DIR=/dev/shm bash bench/batch_vs_assimp.sh   # one-core runs on core 7
# OTHER=path/to/orvelle also times another build's batches on one core (e.g. main's), its rounds
# interleaved with this one's, so that a shared machine's load falls on both alike.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v assimp >/dev/null || bash scripts/install-deps.sh
cmake --build build --target orvelle >/dev/null
rounds=${1:-3}
shift || true
models=("$@")
if [ ${#models[@]} -eq 0 ]; then
  m=/usr/share/assimp/models
  models=("$m"/OBJ/spider.obj "$m"/OBJ/box.obj "$m"/OBJ/cube_usemtl.obj "$m"/OBJ/WusonOBJ.obj
          "$m"/3DS/fels.3ds "$m"/3DS/test1.3ds "$m"/3DS/cubes_with_alpha.3DS "$m"/3DS/RotatingCube.3DS
          "$m"/PLY/cube.ply "$m"/PLY/Wuson.ply "$m"/PLY/float-color.ply "$m"/OBJ/cube_with_vertexcolors.obj
          "$m"/STL/Spider_ascii.stl "$m"/STL/triangle.stl "$m"/OFF/Wuson.off "$m"/Collada/duck.dae
          "$m"/Collada/sphere.dae "$m"/Collada/teapots.DAE "$m"/Collada/kwxport_test_vcolors.dae
          "$m"/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb
          "$m"/glTF2/BoxTextured-glTF/BoxTextured.gltf "$m"/FBX/box.fbx "$m"/FBX/cubes_with_names.fbx
          "$m"/AC/SphereWithLight.ac "$m"/AC/Wuson.ac)
fi
dir=$(mktemp -d "${ORVELLE_BENCH_DIR:-/tmp}/orvelle-batch-bench-XXXXXX")
trap 'rm -rf "$dir"' EXIT
# The models that both convert, so that both sides do the same work.
sample=()
for model in "${models[@]}"; do
  [ -f "$model" ] || continue
  assimp export "$model" "$dir/check.glb" >/dev/null 2>&1 || continue
  rm -rf "$dir/check"
  build/orvelle -q batch "$model" -o "$dir/check" >/dev/null 2>&1 || continue
  sample+=("$model")
done
n=${#sample[@]}
[ "$n" -gt 0 ] || { echo "no model converts on both sides" >&2; exit 1; }
cores=$(nproc)
# The one core: the first of those this script may run on unless CORE names one, so that it
# stays off cores kept for other work.
core=${CORE:-$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')}
now() { date +%s.%N; }
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
other=${OTHER:-}
batch_one="" batch_all="" gltf_one="" loop_one="" other_one="" other_gltf=""
for ((round = 0; round < rounds; ++round)); do
  rm -rf "$dir/out"; t=$(now)
  taskset -c "$core" build/orvelle -q batch "${sample[@]}" -o "$dir/out" --gltf --preview >/dev/null 2>&1 || true
  batch_one=$(best "$batch_one" "$(awk -v a="$t" -v b="$(now)" 'BEGIN { print b - a }')")
  rm -rf "$dir/out"; t=$(now)
  build/orvelle -q batch "${sample[@]}" -o "$dir/out" --gltf --preview >/dev/null 2>&1 || true
  batch_all=$(best "$batch_all" "$(awk -v a="$t" -v b="$(now)" 'BEGIN { print b - a }')")
  rm -rf "$dir/out"; t=$(now)
  taskset -c "$core" build/orvelle -q batch "${sample[@]}" -o "$dir/out" --gltf >/dev/null 2>&1 || true
  gltf_one=$(best "$gltf_one" "$(awk -v a="$t" -v b="$(now)" 'BEGIN { print b - a }')")
  if [ -n "$other" ]; then
    rm -rf "$dir/out"; t=$(now)
    taskset -c "$core" "$other" -q batch "${sample[@]}" -o "$dir/out" --gltf --preview >/dev/null 2>&1 || true
    other_one=$(best "$other_one" "$(awk -v a="$t" -v b="$(now)" 'BEGIN { print b - a }')")
    rm -rf "$dir/out"; t=$(now)
    taskset -c "$core" "$other" -q batch "${sample[@]}" -o "$dir/out" --gltf >/dev/null 2>&1 || true
    other_gltf=$(best "$other_gltf" "$(awk -v a="$t" -v b="$(now)" 'BEGIN { print b - a }')")
  fi
  t=$(now)
  for model in "${sample[@]}"; do
    taskset -c "$core" assimp export "$model" "$dir/out.glb" >/dev/null 2>&1 || true
  done
  loop_one=$(best "$loop_one" "$(awk -v a="$t" -v b="$(now)" 'BEGIN { print b - a }')")
done
echo "$n models, best of $rounds rounds, $cores cores (shared), one core: $core, outputs in $(df --output=fstype "$dir" | tail -n 1)"
awk -v n="$n" -v b1="$batch_one" -v ba="$batch_all" -v g1="$gltf_one" -v l1="$loop_one" -v c="$cores" 'BEGIN {
  printf "%-44s %9.1f ms a model\n", "orvelle batch --gltf --preview, 1 core", 1000 * b1 / n
  printf "%-44s %9.1f ms a model\n", "orvelle batch --gltf --preview, " c " cores", 1000 * ba / n
  printf "%-44s %9.1f ms a model\n", "orvelle batch --gltf, 1 core", 1000 * g1 / n
  printf "%-44s %9.1f ms a model\n", "assimp export MODEL out.glb loop, 1 core", 1000 * l1 / n
  printf "assimp loop / batch --gltf --preview, 1 core: %.2fx (goal: 3x or more)\n", l1 / b1
  printf "assimp loop / batch --gltf --preview, %d cores: %.2fx\n", c, l1 / ba
  printf "assimp loop / batch --gltf, 1 core: %.2fx\n", l1 / g1
}'
if [ -n "$other" ]; then
  awk -v n="$n" -v b1="$other_one" -v g1="$other_gltf" -v p="$other" 'BEGIN {
    printf "%s:\n", p
    printf "%-44s %9.1f ms a model\n", "  batch --gltf --preview, 1 core", 1000 * b1 / n
    printf "%-44s %9.1f ms a model\n", "  batch --gltf, 1 core", 1000 * g1 / n
  }'
fi
