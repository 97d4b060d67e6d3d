#!/usr/bin/env bash
# Builds the Debian package from a release build (build-release/, or a build folder given),
# installs it on this machine, uses the installed command as a user would (the demo, --version,
# the manual page, the bash completion) and removes the package again. Prints one line per check
# and "N passed, N failed" at the end; exits 1 when any check fails.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# package-check.sh [BUILD]: the package of an existing build folder (the test command passes its
# own build), or else of a release build made in build-release/.
given=${1:-}
dir=${given:-build-release}

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "package: PASS $1"; }
fail() { failed=$((failed + 1)); echo "package: FAIL $1"; }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The package installs over nothing of the machine's: a left-over installation is removed first.
if dpkg-query -W -f='${Status}' orvelle 2>/dev/null | grep -q "install ok installed"; then
  $sudo apt-get remove -y -q orvelle >/dev/null
fi

if [ -n "$given" ]; then
  # A build the caller made: packaged as it stands (CPack strips the binaries).
  if cmake --build "$dir" --target orvelle >"$dir/package-build.log" 2>&1; then
    pass "the build in $dir/"
  else
    tail -n 40 "$dir/package-build.log"
    fail "the build in $dir/ (log: $dir/package-build.log)"
    finish
  fi
else
  mkdir -p "$dir"
  # Warnings are the normal build's concern (GCC's -O3 warns of its own inlining).
  if cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF \
      -DORVELLE_BENCH=OFF -DORVELLE_WERROR=OFF >"$dir/package-configure.log" 2>&1 &&
    cmake --build "$dir" -j "$(nproc)" >"$dir/package-build.log" 2>&1; then
    pass "release build in $dir/"
  else
    tail -n 40 "$dir/package-configure.log" "$dir/package-build.log" 2>/dev/null
    fail "release build in $dir/ (logs: $dir/package-configure.log, $dir/package-build.log)"
    finish
  fi
fi

rm -f "$dir"/orvelle_*.deb
if (cd "$dir" && cpack -G DEB) >"$dir/package-cpack.log" 2>&1 && deb=$(ls "$dir"/orvelle_*.deb 2>/dev/null); then
  pass "cpack -G DEB: $deb ($(du -k "$deb" | cut -f1) KiB)"
else
  tail -n 30 "$dir/package-cpack.log"
  fail "cpack -G DEB (log: $dir/package-cpack.log)"
  finish
fi
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libassimp*libc6*) pass "dependencies from the binaries: $depends" ;;
  *) fail "dependencies from the binaries (found: ${depends:-none})" ;;
esac

if DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "./$deb" >"$dir/package-apt.log" 2>&1; then
  pass "apt-get install ./$deb"
else
  tail -n 20 "$dir/package-apt.log"
  fail "apt-get install ./$deb (log: $dir/package-apt.log)"
  finish
fi

# From here on the command is the installed one, found on PATH, run away from the build.
program=$(command -v orvelle)
if [ "$program" = /usr/bin/orvelle ]; then
  pass "orvelle on PATH is /usr/bin/orvelle"
else
  fail "orvelle on PATH is /usr/bin/orvelle (found: ${program:-nothing})"
fi
version=$(cd / && orvelle --version 2>&1)
if [ "$version" = "orvelle $(dpkg-deb -f "$deb" Version)" ]; then
  pass "orvelle --version: $version"
else
  fail "orvelle --version says the package's version (said: $version)"
fi

work=$(mktemp -d)
if (cd "$work" && orvelle demo && orvelle gltf demo.qln -o demo.glb &&
    orvelle preview demo.qln -o demo.png) >"$work/log" 2>&1 &&
  [ -s "$work/demo.qln" ] && [ -s "$work/demo.vue" ] && [ -s "$work/demo.glb" ] &&
  [ -s "$work/demo.png" ]; then
  pass "orvelle demo, gltf and preview (plug-in and renderer found in /usr/lib/orvelle)"
else
  cat "$work/log"
  fail "orvelle demo, gltf and preview in $work"
fi
if grep -q "warning" "$work/log"; then
  grep "warning" "$work/log"
  fail "the demo's gltf and preview warn about nothing"
else
  pass "the demo's gltf and preview warn about nothing"
fi
rm -rf "$work"

# The manual page holds a section for every verb that --help lists.
if ! command -v man >/dev/null; then
  fail "man is installed (the man-db package; scripts/install-deps.sh installs it)"
else
  page=$(MANPAGER=cat MANWIDTH=100 man orvelle 2>&1)
  # A machine whose dpkg leaves manual pages out (path-exclude, as slim images do): the page as
  # the package holds it.
  if [ ! -e /usr/share/man/man1/orvelle.1.gz ] && dpkg-deb -c "$deb" | grep -q 'man1/orvelle.1.gz$'; then
    unpacked=$(mktemp -d)
    dpkg-deb -x "$deb" "$unpacked"
    page=$(MANPAGER=cat MANWIDTH=100 man -l "$unpacked/usr/share/man/man1/orvelle.1.gz" 2>&1)
    rm -rf "$unpacked"
    echo "package: INFO dpkg left /usr/share/man out on this machine: the page read from the package"
  fi
  verbs=$(orvelle --help | awk '/^Subcommands:/ { on = 1; next } /^$/ { on = 0 } on { print $1 }')
  missing=""
  for verb in $verbs; do
    grep -q "^COMMAND ${verb^^}\$" <<<"$page" || missing+=" $verb"
  done
  if grep -q "^NAME" <<<"$page" && [ -n "$verbs" ] && [ -z "$missing" ]; then
    pass "man orvelle: $(wc -l <<<"$page") lines, a section for each of $(wc -w <<<"$verbs") verbs"
  else
    head -n 20 <<<"$page"
    fail "man orvelle renders with a section per verb (missing:${missing:- the page})"
  fi
fi

completion=/usr/share/bash-completion/completions/orvelle
# Completes COMP_WORDS as bash would at the end of the line; prints the offers.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
           _orvelle; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
if [ "$(complete_words orvelle q)" = qln ]; then
  pass "bash completion: orvelle q<TAB> offers qln"
else
  fail "bash completion: orvelle q<TAB> offers qln (offered: $(complete_words orvelle q | tr '\n' ' '))"
fi
# The offers are the long options of preview's own help that begin with --s.
offers=$(complete_words orvelle preview --s | sort | tr '\n' ' ')
wanted=$(orvelle preview --help | grep -oE -- '--s[a-z-]+' | sort -u | tr '\n' ' ')
if [ -n "$offers" ] && [ "$offers" = "$wanted" ]; then
  pass "bash completion: orvelle preview --s<TAB> offers $offers"
else
  fail "bash completion: orvelle preview --s<TAB> offers the options of preview --help (offered: $offers; in the help: $wanted)"
fi
if [ -f /usr/share/zsh/site-functions/_orvelle ]; then
  pass "zsh completion in /usr/share/zsh/site-functions/_orvelle"
else
  fail "zsh completion in /usr/share/zsh/site-functions/_orvelle"
fi

if DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -q orvelle >>"$dir/package-apt.log" 2>&1 &&
  [ ! -e /usr/bin/orvelle ] && [ ! -e /usr/lib/orvelle ]; then
  pass "apt-get remove orvelle leaves no /usr/bin/orvelle, no /usr/lib/orvelle"
else
  fail "apt-get remove orvelle (log: $dir/package-apt.log)"
fi
finish
