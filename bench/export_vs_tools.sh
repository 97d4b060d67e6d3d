#!/usr/bin/env bash
# Times, in one run, the whole `orvelle qln` of a generated 1,000,000-triangle .3ds file against
# `cat` copying the QLN file it wrote and against `assimp export` of the same .3ds file to OBJ
# (Debian's assimp-utils, installed by scripts/install-deps.sh when missing), each the median of
# RUNS runs, and prints the three figures, their ratios and the peak memory of the command. The
# export part alone (the plug-in's export, without the scene's load) is the median of what the
# command's --verbose line gives, set against cat too.
#   bash bench/export_vs_tools.sh              # builds build/ first; files go to a temp folder
#   TRIANGLES=100000 RUNS=5 THREADS=1 bash bench/export_vs_tools.sh
set -euo pipefail
cd "$(dirname "$0")/.."
triangles=${TRIANGLES:-1000000}
runs=${RUNS:-3}
threads=${THREADS:-}

command -v assimp >/dev/null || bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orvelle orvelle_bench_scene >/dev/null

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build/orvelle_bench_scene grid-3ds "$triangles" "$dir/grid.3ds"

# Seconds of the fastest half: the median of runs runs of "$@".
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

threadOption=()
[ -n "$threads" ] && threadOption=(--threads "$threads")
qln=$(median build/orvelle qln "$dir/grid.3ds" Grid -o "$dir/grid.qln" "${threadOption[@]}")
copy=$(median sh -c "cat '$dir/grid.qln' > '$dir/copy.qln'")
# The export part alone, from the command's own line ("... QLN export in 0.123 s ...").
exportTimes=()
for _ in $(seq "$runs"); do
  exportTimes+=("$(build/orvelle -v qln "$dir/grid.3ds" Grid -o "$dir/grid.qln" \
    "${threadOption[@]}" 2>&1 >/dev/null | sed -n 's/.*QLN export in \([0-9.]*\) s.*/\1/p')")
done
export=$(printf '%s\n' "${exportTimes[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
assimp=$(median assimp export "$dir/grid.3ds" "$dir/grid.obj")
peak=$( { /usr/bin/time -f '%M' build/orvelle qln "$dir/grid.3ds" Grid -o "$dir/grid.qln" \
  "${threadOption[@]}" >/dev/null; } 2>&1 | tail -n 1)

calc() { awk "BEGIN {print $1}"; }
printf 'machine: %s cores; %s triangles; .3ds %.1f MB, QLN %.1f MB; median of %s runs\n' \
  "$(nproc)" "$triangles" "$(calc "$(stat -c %s "$dir/grid.3ds") / 1e6")" \
  "$(calc "$(stat -c %s "$dir/grid.qln") / 1e6")" "$runs"
printf '  orvelle qln (whole command): %8.3f s\n' "$qln"
printf '  cat of its output:           %8.3f s\n' "$copy"
printf '  assimp export to OBJ:        %8.3f s\n' "$assimp"
printf '  assimp / orvelle qln:        %8.2f (goal >= 10)\n' "$(calc "$assimp / $qln")"
printf '  orvelle qln / cat:           %8.2f\n' "$(calc "$qln / $copy")"
printf '  its export part alone:       %8.3f s\n' "$export"
printf '  export part / cat:           %8.2f (goal <= 3)\n' "$(calc "$export / $copy")"
printf '  peak memory of orvelle qln:  %8.1f MB, %.1f bytes per triangle\n' \
  "$(calc "$peak / 1024")" "$(calc "$peak * 1024 / $triangles")"
