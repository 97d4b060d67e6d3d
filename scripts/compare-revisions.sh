#!/usr/bin/env bash
# Builds another revision beside this working tree and runs both `orvelle` commands over the same
# scenes: generated JSON scenes, the test and fuzz fixtures and the asset library's test models.
# For each scene it compares `info`, the QLN export of up to three top-level mesh nodes and the
# VUE export of them over frames 0 to 10: exit status, messages and the bytes of every file.
# Prints each difference and a summary; exit 0 when there is none, 1 otherwise.
#
#   bash scripts/compare-revisions.sh REV [--count N] [--no-models] [--no-info]
#
# A change meant to keep the output (a speed change, a refactoring) runs this against the last
# release first. Builds go to build-compare/ (COMPARE_DIR overrides); the other revision is
# checked out there with `git worktree`, and removed again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
  echo "usage: $0 REV [--count N] [--no-models] [--no-info]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
rev=$1
shift
count=100
models=1
info=1
while [ $# -gt 0 ]; do
  case "$1" in
    --count)
      [ $# -ge 2 ] || usage
      count=$2
      shift 2
      ;;
    --no-models) models=0; shift ;;
    --no-info) info=0; shift ;;
    *) usage ;;
  esac
done
sha=$(git rev-parse --verify --quiet "$rev^{commit}") || {
  echo "compare-revisions: no revision $rev" >&2
  exit 2
}

work=${COMPARE_DIR:-$root/build-compare}
mkdir -p "$work"
jobs=$(nproc)

build() {  # source folder, build folder, targets...
  local src=$1 dir=$2
  shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_TESTS=ON \
    -DORVELLE_BENCH=OFF >"$dir.configure.log" 2>&1 || {
    tail -n 30 "$dir.configure.log" >&2
    exit 2
  }
  cmake --build "$dir" -j "$jobs" --target "$@" >"$dir.build.log" 2>&1 || {
    tail -n 30 "$dir.build.log" >&2
    exit 2
  }
}

echo "compare-revisions: building this working tree"
build "$root" "$work/this" orvelle orvelle_scene_generator
echo "compare-revisions: building $rev ($sha)"
other_src="$work/other-src"
git worktree remove --force "$other_src" >/dev/null 2>&1 || rm -rf "$other_src"
git worktree add --detach --quiet "$other_src" "$sha"
trap 'git -C "$root" worktree remove --force "$other_src" >/dev/null 2>&1 || true' EXIT
build "$other_src" "$work/other" orvelle

this=$work/this/orvelle
other=$work/other/orvelle

# The scenes, each under a name of its own.
inputs=$work/inputs
rm -rf "$inputs"
mkdir -p "$inputs/generated" "$inputs/fixtures"
"$work/this/orvelle_scene_generator" "$inputs/generated" "$count" 1
# Generated .3ds files (mirrored, singular and shared-name meshes among them) lie in the .3ds
# differential fuzz target's seeds.
for f in tests/data/cli/*.json fuzz/corpus/3ds/*.3ds fuzz/corpus/3ds_differential/*.3ds; do
  [ -f "$f" ] && cp "$f" "$inputs/fixtures/"
done
for f in fuzz/corpus/json_scene/* fuzz/corpus/json_differential/*; do
  [ -f "$f" ] && cp "$f" "$inputs/fixtures/$(basename "$f" .json).json"
done
scenes=()
while IFS= read -r -d '' f; do scenes+=("$f"); done < <(find "$inputs" -type f -print0 | sort -z)
if [ "$models" = 1 ] && [ -d /usr/share/assimp/models ]; then
  while IFS= read -r -d '' f; do scenes+=("$f"); done < <(
    find /usr/share/assimp/models -type f \( -iname '*.3ds' -o -iname '*.obj' -o -iname '*.gltf' \
      -o -iname '*.glb' -o -iname '*.fbx' -o -iname '*.dae' -o -iname '*.ase' -o -iname '*.stl' \
      -o -iname '*.ply' -o -iname '*.ac' -o -iname '*.x' -o -iname '*.md5mesh' -o -iname '*.iqm' \
      -o -iname '*.off' -o -iname '*.lwo' -o -iname '*.ms3d' -o -iname '*.blend' \) -print0 |
      sort -z)
fi

out=$work/out
rm -rf "$out"
mkdir -p "$out/this" "$out/other"
differences=0
commands=0

# Runs one command with both programs (the word OUT in it stands for the output file) and
# reports what differs.
compare() {  # label, output extension (or -), arguments...
  local label=$1 ext=$2
  shift 2
  local a=() b=() arg
  for arg in "$@"; do
    if [ "$arg" = OUT ]; then
      a+=("$out/this/x$ext")
      b+=("$out/other/x$ext")
    else
      a+=("$arg")
      b+=("$arg")
    fi
  done
  rm -f "$out/this/x$ext" "$out/other/x$ext"
  local sa=0 sb=0
  (cd "$out/this" && timeout 120 "$this" "${a[@]}") >"$out/this/stdout" 2>"$out/this/stderr" || sa=$?
  (cd "$out/other" && timeout 120 "$other" "${b[@]}") >"$out/other/stdout" 2>"$out/other/stderr" || sb=$?
  commands=$((commands + 1))
  local what=()
  [ "$sa" = "$sb" ] || what+=("exit status $sb -> $sa")
  # Messages name the output files: the same in both runs but for the folder.
  if ! diff -q <(sed "s|$out/this|OUT|g" "$out/this/stderr") \
      <(sed "s|$out/other|OUT|g" "$out/other/stderr") >/dev/null; then
    what+=("messages: $(head -c 200 "$out/other/stderr" | tr '\n' ' ') -> $(head -c 200 "$out/this/stderr" | tr '\n' ' ')")
  fi
  local said
  if ! said=$(diff <(sed "s|$out/other|OUT|g" "$out/other/stdout") \
      <(sed "s|$out/this|OUT|g" "$out/this/stdout")); then
    what+=("standard output: $(grep -m 4 -E '^[<>]' <<<"$said" | cut -c1-120 | tr '\n' ' ')")
  fi
  if [ "$ext" != - ]; then
    local fa="$out/this/x$ext" fb="$out/other/x$ext"
    if [ -f "$fa" ] && [ -f "$fb" ]; then
      cmp -s "$fa" "$fb" || what+=("file differs: $(cmp "$fb" "$fa" 2>&1 | sed -n 1p)")
    elif [ -f "$fa" ] || [ -f "$fb" ]; then
      what+=("file written by one only ($([ -f "$fa" ] && echo this || echo "$rev"))")
    fi
  fi
  if [ ${#what[@]} -gt 0 ]; then
    differences=$((differences + 1))
    printf 'DIFF %s\n' "$label"
    printf '     %s\n' "${what[@]}"
  fi
}

for scene in "${scenes[@]}"; do
  name=${scene#"$inputs/"}
  [ "$info" = 1 ] && compare "info $name" - info "$scene"
  # Up to three top-level geometric nodes, by this revision's reading of the scene.
  nodes=()
  while IFS= read -r n; do nodes+=("$n"); done < <(
    "$this" info --json "$scene" 2>/dev/null | python3 -c '
import json, sys
names = []
for node in json.load(sys.stdin)["nodes"]:
    if node["parent"] is None and "GEOMOBJECT_CLASS_ID" in node["classes"] and node["name"] not in names:
        names.append(node["name"])
sys.stdout.write("".join(n + "\n" for n in names[:3]))' 2>/dev/null || true)
  for node in "${nodes[@]}"; do
    compare "qln $name \"$node\"" .qln qln "$scene" -o OUT -- "$node"
  done
  if [ ${#nodes[@]} -gt 0 ]; then
    compare "vue $name" .vue vue "$scene" --end 10 -o OUT -- "${nodes[@]}"
  fi
done

echo "compare-revisions: ${#scenes[@]} scenes, $commands commands, $differences with differences" \
  "($rev against this working tree)"
[ "$differences" -eq 0 ]
