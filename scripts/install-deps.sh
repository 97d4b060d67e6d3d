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
  libdeflate-dev  # deflate under the PNG writer
  pkg-config
  libosmesa6-dev
  libgl-dev
  libseccomp-dev
  liburing-dev  # the early syncs of large outputs (host/sim/file_sync.cpp)
  # the manual page, made from the program's help at build time
  help2man
)

# The tests, the benchmark, the sanitizer and fuzz builds, the Windows library checks and the
# complexity count (pmccabe).
test_packages=(
  strace  # counts the threads a run starts (tests/cli/work_threads_test.cpp)
  parallel  # runs the jobs file of orvelle batch --jobs (tests/cli/batch_test.cpp)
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
  # the batch report page opened headless (tests/report, driven by tools/report-page) and its
  # HTML checked (the Nu Html Checker of tools/report-page runs on Java)
  chromium
  default-jre-headless
)

set="${1:-test}"
case "$set" in
  demo) packages=("${demo_packages[@]}") ;;
  test)
    packages=("${demo_packages[@]}" "${test_packages[@]}")
    # The glTF validator and the report page's browser driver run on Node.js; a machine that
    # has node and npm from elsewhere keeps them.
    command -v node >/dev/null 2>&1 || packages+=(nodejs)
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *)
    echo "usage: $0 [demo|test]" >&2
    exit 2
    ;;
esac

# The Node.js tools of the tests, each at the version its package-lock.json pins: the Khronos
# glTF validator (tools/gltf-validator), and the browser driver and the HTML checker of the report
# page (tools/report-page). No install scripts: they would fetch a Java runtime of their own,
# where Debian's is used.
install_node_tool() {
  [ "$set" = test ] || return 0
  local dir="$1" package="$2" want have
  dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/$dir"
  want=$(node -p "require('$dir/package-lock.json').packages['node_modules/$package'].version")
  have=$(node -p "try { require('$dir/node_modules/$package/package.json').version } catch (e) { '' }")
  [ "$want" = "$have" ] && return 0
  echo "Installing $package $want (npm ci in $dir)"
  (cd "$dir" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
}
install_node_tools() {
  install_node_tool gltf-validator gltf-validator
  install_node_tool report-page playwright-core
  install_node_tool report-page vnu-jar
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  install_node_tools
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
install_node_tools
