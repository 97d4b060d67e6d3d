#!/usr/bin/env bash
# Peak memory and time of `orvelle info` and `orvelle qln` of an OBJ grid (bench/grid_obj.py,
# 2,000,000 triangles, about 120 MB) against `assimp info` of the same file, each run ROUNDS
# times in turn. Max RSS is GNU time's: the largest of the command and its sandboxed child.
#   bash bench/obj_info_memory.sh [ORVELLE] [ROUNDS]     (default build/orvelle, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
orvelle=${1:-build/orvelle}
rounds=${2:-3}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 bench/grid_obj.py "$dir/grid.obj"
echo "grid.obj: $(($(stat -c %s "$dir/grid.obj") / 1000000)) MB; $(nproc) CPUs"
run() {
  local what=$1
  shift
  /usr/bin/time -f "$what: %e s, max RSS %M KB" "$@" >/dev/null 2>"$dir/time.txt" || true
  tail -n 1 "$dir/time.txt"
}
for ((round = 1; round <= rounds; ++round)); do
  run "orvelle info" "$orvelle" info "$dir/grid.obj"
  run "orvelle qln grid" "$orvelle" qln "$dir/grid.obj" grid -o "$dir/grid.qln"
  if command -v assimp >/dev/null; then run "assimp info" assimp info "$dir/grid.obj"; fi
done
