#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for its time budget and
# per-input time limit (set where fuzz/CMakeLists.txt adds it; FUZZ_SECONDS=n overrides every
# budget). New inputs go to
# build-fuzz/corpus/<target>, never into the seed folders. Fails when a target finds a crash,
# a leak, undefined behaviour or a timeout; the input is kept in build-fuzz/artifacts/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz

# Line tables only: what a finding's stack trace needs.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVELLE_FUZZ=ON -DORVELLE_TESTS=OFF -DORVELLE_BENCH=OFF >/dev/null

shopt -s nullglob
lists=("$build"/fuzz_targets/*.txt)
if [ ${#lists[@]} -eq 0 ]; then
  echo "fuzz: no targets" >&2
  exit 1
fi
names=()
for list in "${lists[@]}"; do names+=("$(basename "$list" .txt)"); done
cmake --build "$build" --target "${names[@]}"

failed=()
for list in "${lists[@]}"; do
  read -r executable seconds timeout seeds <"$list"
  read -r -a seedFolders <<<"$seeds"
  name=$(basename "$list" .txt)
  seconds=${FUZZ_SECONDS:-$seconds}
  mkdir -p "$build/corpus/$name" "$build/artifacts/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! "$executable" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name/" \
      "$build/corpus/$name" "${seedFolders[@]}" 2>"$build/artifacts/$name/log.txt"; then
    tail -n 60 "$build/artifacts/$name/log.txt" >&2
    failed+=("$name")
  else
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|#[0-9]+ *DONE)" \
      "$build/artifacts/$name/log.txt" || true
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: findings in ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: ${#names[@]} target(s), nothing found"
