#!/usr/bin/env bash
# Builds the Windows library Orvelle.dlu with mingw-w64, 32-bit in build-win32/ and 64-bit in
# build-win64/, packs both into the plug-in's release zip (CPack, in build-win64/), and checks the
# files taken out of the zip: reads their exports and resources back and loads each under Wine,
# headless, with the check program windows/wine_check.cpp built by the same compilers.
# Prints one line per check and a final "N passed, N failed" line; exits 1 when any check fails.
set -uo pipefail
shopt -s lastpipe  # tally counts in this shell, at the end of pipes
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

passed=0
failed=0
# Prints a program's check lines with a prefix and counts them.
tally() {
  local prefix="$1" line
  while IFS= read -r line; do
    case "$line" in
      PASS*) passed=$((passed + 1)) ;;
      FAIL*) failed=$((failed + 1)) ;;
    esac
    printf '%s: %s\n' "$prefix" "$line"
  done
}
pass() { tally "$1" <<<"PASS $2"; }
fail() { tally "$1" <<<"FAIL $2"; }

missing=()
for tool in cmake ninja python3 llvm-readobj i686-w64-mingw32-g++ x86_64-w64-mingw32-g++; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
wine32="$(command -v wine || true)"
wine64="$(command -v wine64 || true)"
[ -n "$wine64" ] || { [ -x /usr/lib/wine/wine64 ] && wine64=/usr/lib/wine/wine64; }
wineserver="$(command -v wineserver || true)"
[ -n "$wine32" ] || missing+=(wine)
[ -n "$wine64" ] || missing+=(wine64)
if [ ${#missing[@]} -gt 0 ]; then
  fail windows "tools present (missing: ${missing[*]}; scripts/install-deps.sh installs them)"
  echo "$passed passed, $failed failed"
  exit 1
fi

# One fresh 64-bit prefix, inside the build, runs both the 32-bit and the 64-bit program. It is
# set up in the background while the libraries build. No display: the programs have no window.
export WINEPREFIX="$root/build-win64/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
  [ -n "${boot_pid:-}" ] && kill "$boot_pid" 2>/dev/null
  [ -n "$wineserver" ] && "$wineserver" -k >/dev/null 2>&1
  true
}
stop_wine
mkdir -p build-win64
rm -rf "$WINEPREFIX"
timeout 600 "$wine64" wineboot --init >build-win64/wineboot.log 2>&1 &
boot_pid=$!
trap stop_wine EXIT

expected_exports=$'1 LibDescription\n2 LibNumberClasses\n3 LibClassDesc\n4 LibVersion'
# The bytes wine_check writes through a text-mode stream, as they must lie on disk.
expected_parameters=$'[Materials]\r\nNumberOfMaterials=2\r\nScale=0.750000\r\n[Object Hierarchy]\r\na,b\r\n100%s,-3\r\n'

# Configures and builds one library and its check program, with the options of the Linux CI
# build (optimised, warnings as errors); answers nonzero on failure.
build() {
  local name="$1" triple="$2" dir="build-$1"
  mkdir -p "$dir"
  if ! cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain-$triple.cmake" \
      -DORVELLE_TESTS=OFF -DORVELLE_BENCH=OFF -DORVELLE_WERROR=ON >"$dir/configure.log" 2>&1; then
    tail -n 30 "$dir/configure.log"
    fail "$name" "configure with windows/toolchain-$triple.cmake (log: $dir/configure.log)"
    return 1
  fi
  if ! cmake --build "$dir" -j "$(nproc)" --target orvelle_module wine_check >"$dir/build.log" 2>&1; then
    tail -n 40 "$dir/build.log"
    fail "$name" "build Orvelle.dlu and wine_check.exe (log: $dir/build.log)"
    return 1
  fi
  pass "$name" "build $dir/Orvelle.dlu and $dir/wine_check.exe"
}

# Reads a library back (dll: its path): the export table with LLVM's reader, the rest with
# dll_reader.py.
inspect() {
  local name="$1" machine="$2" dll="$3" exports
  exports="$(llvm-readobj --coff-exports "$dll" 2>&1 |
    awk '/Ordinal:/ { ordinal = $2 } /Name:/ { print ordinal, $2 }')"
  if [ "$exports" = "$expected_exports" ]; then
    pass "$name" "llvm-readobj: exports are the four names at ordinals 1 to 4, nothing else"
  else
    fail "$name" "llvm-readobj: exports are the four names at ordinals 1 to 4, nothing else (found: ${exports//$'\n'/, })"
  fi
  python3 windows/dll_reader.py "$dll" --machine "$machine" 2>&1 | tally "$name"
}

wine_ready=""
# Waits once for the prefix; answers nonzero when it could not be set up.
wait_for_wine() {
  if [ -z "$wine_ready" ]; then
    wait "$boot_pid"
    local status=$?
    boot_pid=""
    if [ $status -eq 0 ]; then
      wine_ready=yes
      pass windows "Wine prefix set up in ${WINEPREFIX#"$root"/}"
    else
      wine_ready=no
      tail -n 20 build-win64/wineboot.log
      fail windows "Wine prefix set up in ${WINEPREFIX#"$root"/} (log: build-win64/wineboot.log)"
    fi
  fi
  [ "$wine_ready" = yes ]
}

# Runs wine_check.exe of build-NAME on the library in folder (as Orvelle.dlu there).
run_under_wine() {
  local name="$1" wine="$2" folder="$3" dir="build-$1" status
  wait_for_wine || { fail "$name" "wine_check.exe runs (no Wine prefix)"; return; }
  rm -rf "$folder/wine-check"
  mkdir -p "$folder/wine-check"
  (cd "$folder" && timeout 300 "$wine" "$root/$dir/wine_check.exe" Orvelle.dlu wine-check) \
    >"$dir/wine-check.log" 2>&1
  status=$?
  grep -E '^(PASS|FAIL|INFO) ' "$dir/wine-check.log" | tally "$name"
  if [ $status -gt 1 ]; then
    grep -vE '^(PASS|FAIL|INFO) ' "$dir/wine-check.log" | tail -n 20
    fail "$name" "wine_check.exe ran to its end (exit status $status; log: $dir/wine-check.log)"
  fi
  if cmp -s "$folder/wine-check/parameters.txt" <(printf '%s' "$expected_parameters"); then
    pass "$name" "seen from Linux, the file written under Wine has CR LF line ends"
  else
    fail "$name" "seen from Linux, the file written under Wine has CR LF line ends ($folder/wine-check/parameters.txt)"
  fi
  rm -rf "$folder/wine-check"
}

# The release zip: both libraries (x86/, x64/), the text on installing them and the version,
# packed by CPack from both builds at once; answers nonzero on failure. Sets zip.
make_zip() {
  rm -f build-win64/Orvelle-*-plugin-windows.zip
  if ! (cd build-win64 && cpack -G ZIP -D CPACK_INSTALL_CMAKE_PROJECTS="$root/build-win32;Orvelle;ALL;/;$root/build-win64;Orvelle;ALL;/") \
      >build-win64/cpack.log 2>&1; then
    tail -n 30 build-win64/cpack.log
    fail zip "cpack -G ZIP in build-win64 (log: build-win64/cpack.log)"
    return 1
  fi
  zip=$(ls build-win64/Orvelle-*-plugin-windows.zip 2>/dev/null | head -n 1)
  [ -n "$zip" ] || { fail zip "cpack -G ZIP made no zip (log: build-win64/cpack.log)"; return 1; }
  pass zip "cpack -G ZIP: $zip ($(du -k "$zip" | cut -f1) KiB)"
}

# Unpacks the zip into a fresh folder (sets unpacked: the zip's one top folder) and checks what
# it holds beside the libraries.
unpack_zip() {
  local version listing
  zip_work=$(mktemp -d)
  trap 'stop_wine; rm -rf "$zip_work"' EXIT
  (cd "$zip_work" && cmake -E tar xf "$root/$zip") || { fail zip "unpack $zip"; return 1; }
  unpacked=$(find "$zip_work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  listing=$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')
  if [ "$listing" = "./INSTALL.txt ./VERSION.txt ./x64/Orvelle.dlu ./x86/Orvelle.dlu " ]; then
    pass zip "holds x86/Orvelle.dlu, x64/Orvelle.dlu, INSTALL.txt, VERSION.txt"
  else
    fail zip "holds x86/Orvelle.dlu, x64/Orvelle.dlu, INSTALL.txt, VERSION.txt (holds: $listing)"
  fi
  version=$(sed -n 's/^project(Orvelle VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  if [ "$(tr -d '\r' <"$unpacked/VERSION.txt")" = "$version" ] &&
    grep -q "plugins" "$unpacked/INSTALL.txt" && grep -q "^Orvelle $version" "$unpacked/INSTALL.txt"; then
    pass zip "VERSION.txt says $version; INSTALL.txt names the version and the plugins folder"
  else
    fail zip "VERSION.txt says $version; INSTALL.txt names the version and the plugins folder"
  fi
}

built=yes
for target in "win32 i686-w64-mingw32" "win64 x86_64-w64-mingw32"; do
  read -r name triple <<<"$target"
  build "$name" "$triple" || built=no
done

if [ "$built" = yes ] && make_zip && unpack_zip; then
  for target in "win32 i386 $wine32 x86" "win64 amd64 $wine64 x64"; do
    read -r name machine wine folder <<<"$target"
    inspect "$name" "$machine" "$unpacked/$folder/Orvelle.dlu"
    run_under_wine "$name" "$wine" "$unpacked/$folder"
  done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
