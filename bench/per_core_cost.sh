#!/usr/bin/env bash
# The cost per core of the main commands on a generated 1,000,000-triangle .3ds grid, each set
# against a reference tool doing the least its job needs, on one core and on all (those the script
# may use: `taskset -c 5 bash bench/per_core_cost.sh` keeps it to core 5, that one core then):
#   1. orvelle qln of the .3ds            against cp + sync of the QLN it wrote  (goal <= 3x)
#   2. orvelle qln + orvelle gltf, CPU    against gltfpack of the grid as OBJ     (goal <= 1x)
#   3. orvelle dump of the QLN to a file  against cat of the QLN to a file        (goal <= 10x)
# Each figure is the median of RUNS runs: wall seconds and user+sys CPU seconds (/usr/bin/time).
# qln and cp both write a file that did not exist (removed outside the time), each synced to
# the disk; qln's rename into place syncs its folder too. Every run starts with the file system's
# earlier writes on the disk.
# OTHER=path/to/orvelle also times another build of the command (e.g. main's), its runs
# interleaved with this one's, so that a shared machine's load falls on both alike.
#   bash bench/per_core_cost.sh              # builds build/ first; files go to a temp folder
#   TRIANGLES=100000 RUNS=5 OTHER=../main/build/orvelle bash bench/per_core_cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."
triangles=${TRIANGLES:-1000000}
runs=${RUNS:-5}
other=${OTHER:-}

if ! command -v gltfpack >/dev/null || ! command -v assimp >/dev/null; then
  bash scripts/install-deps.sh
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orvelle orvelle_bench_scene Orvelle.dlu >/dev/null
this=$(pwd)/build/orvelle
[ -z "$other" ] || other=$(cd "$(dirname "$other")" && pwd)/$(basename "$other")

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$OLDPWD/build/orvelle_bench_scene" grid-3ds "$triangles" grid.3ds
"$this" -q qln grid.3ds Grid -o grid.qln
assimp export grid.3ds grid.obj >/dev/null

calc() { awk "BEGIN {print $1}"; }
# One timed run of "$@" (output to /dev/null): "wall cpu" in seconds.
timed() {
  /usr/bin/time -f '%e %U %S' -o time.txt "$@" >/dev/null 2>&1
  awk '{print $1, $2 + $3}' time.txt
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The one core: the first of those this script may run on, so that it stays off cores kept for
# other work.
one_core=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
# The commands by name, each run with the cores given by the second word.
run() {  # name, "one"|"all"
  local pin=()
  [ "$2" = one ] && pin=(taskset -c "$one_core")
  # A fresh output file, as cp's: replacing one would add the freeing of the old to the time.
  rm -f out.qln copy.qln
  # Each run starts from a written-out file system (synced outside the time): the outputs of
  # dump and cat are not synced, and a sync of the next command's output would wait for theirs.
  sync -f .
  case "$1" in
    qln | qln-other)
      local bin=$this
      [ "$1" = qln-other ] && bin=$other
      timed "${pin[@]}" "$bin" -q qln grid.3ds Grid -o out.qln
      ;;
    copy) timed "${pin[@]}" sh -c 'cp grid.qln copy.qln && sync copy.qln' ;;
    gltf | gltf-other)
      local bin=$this
      [ "$1" = gltf-other ] && bin=$other
      timed "${pin[@]}" "$bin" -q gltf grid.qln -o out.glb
      ;;
    gltfpack) timed "${pin[@]}" gltfpack -i grid.obj -o pack.glb ;;
    dump | dump-other)
      local bin=$this
      [ "$1" = dump-other ] && bin=$other
      # shellcheck disable=SC2016  # $0 is the inner shell's: the program given after the script
      timed "${pin[@]}" sh -c '"$0" dump grid.qln > dump.txt' "$bin"
      ;;
    cat) timed "${pin[@]}" sh -c 'cat grid.qln > cat.txt' ;;
  esac
}

names=(qln copy gltf gltfpack dump cat)
[ -n "$other" ] && names+=(qln-other gltf-other dump-other)
declare -A wall cpu
for cores in one all; do
  for name in "${names[@]}"; do : >"w.$name.$cores"; : >"c.$name.$cores"; done
  # Interleaved: every command once per round.
  for _ in $(seq "$runs"); do
    for name in "${names[@]}"; do
      read -r w c < <(run "$name" "$cores")
      echo "$w" >>"w.$name.$cores"
      echo "$c" >>"c.$name.$cores"
    done
  done
  for name in "${names[@]}"; do
    wall[$name.$cores]=$(median <"w.$name.$cores")
    cpu[$name.$cores]=$(median <"c.$name.$cores")
  done
done

printf 'machine: %s cores (shared); %s triangles; QLN %.1f MB, OBJ %.1f MB; median of %s runs\n' \
  "$(nproc)" "$triangles" "$(calc "$(stat -c %s grid.qln) / 1e6")" \
  "$(calc "$(stat -c %s grid.obj) / 1e6")" "$runs"
line() {  # label, name
  printf '  %-34s one core %6.3f s (cpu %6.3f)   all cores %6.3f s (cpu %6.3f)\n' "$1" \
    "${wall[$2.one]}" "${cpu[$2.one]}" "${wall[$2.all]}" "${cpu[$2.all]}"
}
ratio() {  # label, ratio on one core, on all, goal
  printf '  %-34s one core %6.2f x   all cores %6.2f x   (goal <= %s)\n' "$1" "$2" "$3" "$4"
}
echo "1. qln against cp + sync of its output"
line "orvelle qln" qln
[ -n "$other" ] && line "orvelle qln (other)" qln-other
line "cp + sync" copy
ratio "qln / (cp + sync), wall" "$(calc "${wall[qln.one]} / ${wall[copy.one]}")" \
  "$(calc "${wall[qln.all]} / ${wall[copy.all]}")" 3
echo "2. qln + gltf against gltfpack, CPU (user + sys)"
line "orvelle gltf" gltf
[ -n "$other" ] && line "orvelle gltf (other)" gltf-other
line "gltfpack" gltfpack
ratio "(qln + gltf) / gltfpack, cpu" \
  "$(calc "(${cpu[qln.one]} + ${cpu[gltf.one]}) / ${cpu[gltfpack.one]}")" \
  "$(calc "(${cpu[qln.all]} + ${cpu[gltf.all]}) / ${cpu[gltfpack.all]}")" 1
if [ -n "$other" ]; then
  ratio "the same, other" \
    "$(calc "(${cpu[qln-other.one]} + ${cpu[gltf-other.one]}) / ${cpu[gltfpack.one]}")" \
    "$(calc "(${cpu[qln-other.all]} + ${cpu[gltf-other.all]}) / ${cpu[gltfpack.all]}")" 1
fi
echo "3. dump against cat, each to a file"
line "orvelle dump" dump
[ -n "$other" ] && line "orvelle dump (other)" dump-other
line "cat" cat
ratio "dump / cat, wall" "$(calc "${wall[dump.one]} / ${wall[cat.one]}")" \
  "$(calc "${wall[dump.all]} / ${wall[cat.all]}")" 10
