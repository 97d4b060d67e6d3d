#!/usr/bin/env bash
# Installs what is missing on a Debian machine: `install-deps.sh demo` what the command and the
# plug-in need to build and run (the demo); `install-deps.sh` (or `test`) that and what the
# tests, benchmarks, fuzz runs and Windows checks need.
set -euo pipefail

# Building and running orvelle and the plug-in module.
demo_packages=(
  cmake
  ninja-build
  g++
  nlohmann-json3-dev
  libcli11-dev
  lib3ds-dev
)

# The tests, the benchmark, the sanitizer and fuzz builds and the Windows library checks.
test_packages=(
  clang
  clang-format
  llvm
  lld
  libclang-rt-14-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  assimp-testmodels
  locales-all
  mingw-w64
  wine
  wine64
  wine32:i386
)

case "${1:-test}" in
  demo) packages=("${demo_packages[@]}") ;;
  test) packages=("${demo_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [demo|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
