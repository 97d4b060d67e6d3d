#!/usr/bin/env bash
# The program finds its modules where it stands: installed (bin/ with lib/orvelle/), copied into
# one folder with its modules, and, alone, says where it looked.
#   installed_layout_test.sh BUILD_DIR
set -uo pipefail
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check WHAT COMMAND...: runs COMMAND in $work, fails the test when it fails
  local what="$1"
  shift
  if (cd "$work" && "$@") >"$work/log" 2>&1; then
    echo "PASS $what"
  else
    echo "FAIL $what"
    cat "$work/log"
    failed=1
  fi
}
# demo, and a picture of it, with the program at $1: both modules loaded, no warning (a
# sanitizer build may add its report).
use() {
  local program="$1" out="$2"
  "$program" demo "$out" >/dev/null && "$program" preview "$out/demo.qln" -o "$out/demo.png" \
    --size 32x24 >/dev/null 2>"$out.err" && ! grep warning "$out.err" && [ -s "$out/demo.png" ]
}

check "cmake --install into a prefix" cmake --install "$build" --prefix "$work/prefix"
check "installed: bin/orvelle finds lib/orvelle/" use "$work/prefix/bin/orvelle" installed
mkdir -p "$work/copy" "$work/alone"
cp "$work/prefix/bin/orvelle" "$work/prefix/lib/orvelle/"* "$work/copy/"
check "copied into one folder with its modules" use "$work/copy/orvelle" copied
cp "$work/prefix/bin/orvelle" "$work/prefix/lib/orvelle/libOrvelleHost.so" "$work/alone/"
(cd "$work" && alone/orvelle demo lone) >"$work/log" 2>&1
status=$?
if [ $status -eq 1 ] && grep -q "cannot load the plug-in module: $work/alone/Orvelle.dlu" "$work/log"; then
  echo "PASS alone: refused, naming the module beside the program"
else
  echo "FAIL alone: refused, naming the module beside the program (status $status)"
  cat "$work/log"
  failed=1
fi
exit $failed
