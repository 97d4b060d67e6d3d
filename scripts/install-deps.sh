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
  libsimdjson-dev
  libcli11-dev
  lib3ds-dev
  libassimp-dev
  libtinygltf-dev
  libstb-dev
  pkg-config
  libosmesa6-dev
  libgl-dev
  libseccomp-dev
  # the manual page, made from the program's help at build time
  help2man
)

# The tests, the benchmark, the sanitizer and fuzz builds, the Windows library checks and the
# complexity count (pmccabe).
test_packages=(
  strace  # counts the threads a run starts (tests/cli/work_threads_test.cpp)
  clang
  clang-format
  llvm
  lld
  libclang-rt-14-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  pmccabe
  assimp-testmodels
  assimp-utils
  gltfpack  # the reference tool of bench/per_core_cost.sh
  locales-all
  mingw-w64
  wine
  wine64
  wine32:i386
  # the Debian package (cpack -G DEB: dpkg-shlibdeps) and its check (man orvelle)
  dpkg-dev
  man-db
)

set="${1:-test}"
case "$set" in
  demo) packages=("${demo_packages[@]}") ;;
  test)
    packages=("${demo_packages[@]}" "${test_packages[@]}")
    # The glTF validator runs on Node.js; a machine that has node and npm from elsewhere keeps
    # them.
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [demo|test]" >&2
    exit 2
    ;;
esac

# The Khronos glTF validator, at the version package-lock.json pins, for the glTF tests.
install_gltf_validator() {
  [ "$set" = test ] || return 0
  local dir want have
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/gltf-validator"
  want=$(node -p "require('$dir/package-lock.json').packages['node_modules/gltf-validator'].version")
  have=$(node -p "try { require('$dir/node_modules/gltf-validator/package.json').version } catch (e) { '' }")
  [ "$want" = "$have" ] && return 0
  echo "Installing gltf-validator $want (npm ci in $dir)"
  (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  install_gltf_validator
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if printf '%s\n' "${missing[@]}" | grep -q ':i386$'; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
install_gltf_validator
