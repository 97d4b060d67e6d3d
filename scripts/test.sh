#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build (warnings as errors),
# the sanitizer build, the Debian package (built, installed, used and removed), the fuzz runs and
# the Windows library checks with the plug-in's zip.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

# Formatting first, as it costs a second: any tracked C++ file that clang-format (the repo's
# .clang-format) would change fails the run; `cmake --build build --target format` fixes them.
git ls-files -z '*.h' '*.cpp' | xargs -0 clang-format --dry-run -Werror

jobs=$(nproc)
# Line tables are all the debug information a failure's backtrace needs; the whole of it costs a
# quarter of the compile time.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVELLE_WERROR=ON -DORVELLE_TESTS=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVELLE_WERROR=ON -DORVELLE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

# The package of the normal build, so that no third build is made for it.
bash scripts/package-check.sh build
bash fuzz/run.sh
bash windows/check.sh
