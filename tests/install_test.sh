#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses it the way a user
# would: checks what lands where, runs the installed programs and manual
# pages, moves the prefix elsewhere and builds small programs against the
# installed headers and libraries, once through pkg-config and once through
# find_package(brisal). Then does the same for a shared-library build of the
# libraries alone. Arguments: the build folder and the source folder.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
if [[ -n "${BRISAL_EMULATOR:-}" ]]; then
  # 77: ctest reports the test as skipped.
  echo "install: skipped in a cross build: it runs the installed programs and links and runs" \
    "downstream programs with the build's compiler, none of which the host can run"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/brisal-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# shellcheck source=helpers/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers/checks.sh"
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}
same() {  # description, expected, actual
  if [[ "$2" == "$3" ]]; then
    pass
  else
    fail "$1"
    printf '  expected: %s\n  actual:   %s\n' "$2" "$3" >&2
  fi
}
cache() {  # the value of a CMakeCache entry of a build folder
  sed -n "s/^$2:[^=]*=//p" "$1/CMakeCache.txt" | head -n 1
}
is_on() { [[ "${1^^}" =~ ^(1|ON|YES|TRUE|Y)$ ]]; }
run_logged() {  # log file, command: keeps quiet unless the command fails
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "command failed: $*" >&2
    cat "$log" >&2
    return 1
  fi
}

cxx=$(cache "$build" CMAKE_CXX_COMPILER)
generator=$(cache "$build" CMAKE_GENERATOR)
make_program=$(cache "$build" CMAKE_MAKE_PROGRAM)
libdir=$(cache "$build" CMAKE_INSTALL_LIBDIR)
bindir=$(cache "$build" CMAKE_INSTALL_BINDIR)
includedir=$(cache "$build" CMAKE_INSTALL_INCLUDEDIR)
mandir=$(cache "$build" CMAKE_INSTALL_MANDIR)
sanitize=$(cache "$build" SANITIZE)
shared=$(cache "$build" BUILD_SHARED_LIBS)
build_type=$(cache "$build" CMAKE_BUILD_TYPE)
# GNUInstallDirs leaves some cache entries empty and uses its defaults.
libdir=${libdir:-lib}
bindir=${bindir:-bin}
includedir=${includedir:-include}
mandir=${mandir:-share/man}
echo "build: $build ($cxx, ${build_type:-no build type}, SANITIZE=${sanitize:-OFF}, BUILD_SHARED_LIBS=${shared:-OFF})"
if is_on "$sanitize"; then
  # The installed package itself asks for the sanitizer runtimes (pkg-config
  # Libs, the CMake target's link options); nothing is added here.
  echo "sanitized libraries: the downstream programs link the sanitizer runtimes through the package"
fi

have_gorvan=0
if compgen -G "$build/support/libgorvan.*" >/dev/null; then have_gorvan=1; fi
programs=(listform filesum randbytes)
if [[ -x "$build/tools/keyform" ]]; then programs+=(keyform); fi

# Test data and the expected values, from independent programs: coreutils
# for the hash and base64, Python's cryptography for an RSA key.
printf 'The quick brown fox jumps over the lazy dog\n' >"$work/fox.txt"
head -c 100 /dev/zero | tr '\0' 'x' >>"$work/fox.txt"
expect_hash="sha256 $(sha256sum <"$work/fox.txt" | cut -d' ' -f1)
base64 $(base64 -w 0 <"$work/fox.txt")"
if ((have_gorvan)); then
  /usr/bin/python3 - "$work" <<'EOF'
import hashlib, sys
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.hazmat.primitives import serialization
work = sys.argv[1]
key = rsa.generate_private_key(public_exponent=65537, key_size=1024).public_key()
open(f"{work}/key.der", "wb").write(key.public_bytes(
    serialization.Encoding.DER, serialization.PublicFormat.PKCS1))
numbers = key.public_numbers()
def atom(x):  # big-endian two's complement in the fewest octets
    octets = x.to_bytes(x.bit_length() // 8 + 1, "big")
    return b"%d:%s" % (len(octets), octets)
sexp = b"(10:public-key(9:rsa-pkcs1(1:n" + atom(numbers.n) + b")(1:e" + atom(numbers.e) + b")))"
open(f"{work}/key.expected", "w").write(
    "n %X\ne %d\nsexp %s\n" % (numbers.n, numbers.e, hashlib.sha256(sexp).hexdigest()))
EOF
  expect_key=$(cat "$work/key.expected")
fi

# run_downstream: the built programs give the expected answers.
run_downstream() {  # label, folder of the programs, extra environment
  local label=$1 folder=$2
  shift 2
  same "$label: hashcode output" "$expect_hash" "$(env "$@" "$folder/hashcode" "$work/fox.txt" 2>&1)"
  if ((have_gorvan)); then
    same "$label: rsakey output" "$expect_key" "$(env "$@" "$folder/rsakey" "$work/key.der" 2>&1)"
  fi
}

# build_with_pkg_config: compile and link the programs with the flags that
# pkg-config reads from the installed .pc files.
build_with_pkg_config() {  # label, prefix, library folder, output folder
  local label=$1 prefix=$2 lib=$3 out=$4
  mkdir -p "$out"
  export PKG_CONFIG_PATH="$lib/pkgconfig"
  same "$label: pkg-config version" "2.7.0" "$(pkg-config --modversion brisal)"
  same "$label: pkg-config prefix" "$(realpath "$prefix")" \
    "$(realpath -m "$(pkg-config --variable=prefix brisal)")"
  # shellcheck disable=SC2046 # the flags are meant to split
  check "$label: compile and link against brisal.pc" \
    run_logged "$out/hashcode.log" "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror \
    "$source/tests/install/hashcode.cc" -o "$out/hashcode" $(pkg-config --cflags --libs brisal)
  if ((have_gorvan)); then
    same "$label: gorvan.pc requires" "$(printf 'brisal = 2.7.0\ngmp')" \
      "$(pkg-config --print-requires gorvan)"
    # shellcheck disable=SC2046
    check "$label: compile and link against gorvan.pc" \
      run_logged "$out/rsakey.log" "$cxx" -std=c++20 -Wall -Wextra -Wpedantic -Werror \
      "$source/tests/install/rsakey.cc" -o "$out/rsakey" $(pkg-config --cflags --libs gorvan)
  fi
  unset PKG_CONFIG_PATH
}

# build_with_cmake: configure the downstream project against the prefix.
build_with_cmake() {  # label, prefix, output folder
  local label=$1 prefix=$2 out=$3
  local options=(-G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix"
    -DCMAKE_BUILD_TYPE=Debug -DWITH_GORVAN=$((have_gorvan ? 1 : 0)))
  if [[ -n "$make_program" ]]; then options+=(-DCMAKE_MAKE_PROGRAM="$make_program"); fi
  check "$label: find_package(brisal) configures" \
    run_logged "$out.configure.log" cmake -S "$source/tests/install" -B "$out" "${options[@]}"
  check "$label: downstream builds" run_logged "$out.build.log" cmake --build "$out"
  # A request for another major version must be refused.
  sed 's/find_package(brisal 2.7 /find_package(brisal 3 /' "$source/tests/install/CMakeLists.txt" \
    >"$work/CMakeLists.txt"
  mkdir -p "$work/v3"
  cp "$work/CMakeLists.txt" "$source/tests/install/"*.cc "$work/v3/"
  if cmake -S "$work/v3" -B "$out-v3" "${options[@]}" >"$out-v3.log" 2>&1; then
    fail "$label: find_package(brisal 3) accepted version 2.7"
  else
    pass
  fi
}

# --- 1. the static (or as configured) build, installed ---------------------------
prefix="$work/prefix"
check "cmake --install" run_logged "$work/install.log" cmake --install "$build" --prefix "$prefix"

expected=()
for program in "${programs[@]}"; do
  expected+=("$bindir/$program" "$mandir/man1/$program.1")
done
for header in "$source"/support/include/brisal/*.h; do
  expected+=("$includedir/brisal/$(basename "$header")")
done
expected+=("$libdir/pkgconfig/brisal.pc" "$libdir/cmake/brisal/brisalConfig.cmake"
  "$libdir/cmake/brisal/brisalConfigVersion.cmake" "$libdir/cmake/brisal/brisalTargets.cmake")
libraries=(brisal)
if ((have_gorvan)); then
  libraries+=(gorvan)
  expected+=("$libdir/pkgconfig/gorvan.pc")
fi
for library in "${libraries[@]}"; do
  if is_on "$shared"; then
    expected+=("$libdir/lib$library.so" "$libdir/lib$library.so.2" "$libdir/lib$library.so.2.7.0")
  else
    expected+=("$libdir/lib$library.a")
  fi
done
for file in "${expected[@]}"; do
  check "installed: $file" test -e "$prefix/$file"
done
for program in "${programs[@]}"; do
  check "installed: $program is executable" test -x "$prefix/$bindir/$program"
done
if ! is_on "$shared"; then
  check "no shared objects in a static install" \
    test -z "$(find "$prefix" -name '*.so*' -print -quit)"
fi

# The installed programs run from the prefix.
for program in listform filesum keyform; do
  if [[ -x "$prefix/$bindir/$program" ]]; then
    same "installed $program --version" "$program (brisal 2.7)" \
      "$("$prefix/$bindir/$program" --version 2>&1)"
  fi
done
same "installed filesum hashes like sha256sum" \
  "$(sha256sum <"$work/fox.txt" | cut -c1-16)" \
  "$("$prefix/$bindir/filesum" -a sha256 <"$work/fox.txt" 2>&1 | cut -c1-16)"
same "installed randbytes writes the build's stream" \
  "$("$build/tools/randbytes" 42 | head -c 2000 | od -An -tx1)" \
  "$("$prefix/$bindir/randbytes" 42 | head -c 2000 | od -An -tx1)"

# man finds the installed pages through the prefix's manual folder.
if command -v man >/dev/null; then
  for program in "${programs[@]}"; do
    same "man -w $program" "$prefix/$mandir/man1/$program.1" \
      "$(MANPATH="$prefix/$mandir" man -w "$program" 2>&1)"
  done
  page=$(MANPATH="$prefix/$mandir" MANWIDTH=80 man listform 2>/dev/null || true)
  check "man listform shows the page" grep -q 'listform \[OPTION' <<<"$page"
else
  echo "man is not installed: the manual pages are only checked for presence"
fi

# A staged install, as packagers make one, puts everything below DESTDIR.
check "DESTDIR install" run_logged "$work/stage.log" \
  env DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/brisal-tools
same "DESTDIR install: files only below DESTDIR/prefix" "" \
  "$(cd "$work/stage" && find . -type f -o -type l | grep -v '^\./opt/brisal-tools/' || true)"
same "DESTDIR install: the same files as a plain install" \
  "$(cd "$prefix" && find . -type f -o -type l | sort)" \
  "$(cd "$work/stage/opt/brisal-tools" && find . -type f -o -type l | sort)"

# Move the prefix: the pkg-config files and the CMake package must follow.
mv "$prefix" "$work/moved"
prefix="$work/moved"
if is_on "$shared"; then
  # The programs find the shared libraries relative to themselves.
  same "moved prefix: listform runs" "listform (brisal 2.7)" \
    "$(env -u LD_LIBRARY_PATH "$prefix/$bindir/listform" --version 2>&1)"
fi
build_with_pkg_config "pkg-config" "$prefix" "$prefix/$libdir" "$work/pc"
run_downstream "pkg-config" "$work/pc" LD_LIBRARY_PATH="$prefix/$libdir"
build_with_cmake "find_package" "$prefix" "$work/cm"
run_downstream "find_package" "$work/cm" LD_LIBRARY_PATH="$prefix/$libdir"

# --- 2. shared libraries, built and installed alone --------------------------------
if is_on "$shared"; then
  echo "the build under test is itself shared: no separate shared build"
else
  sbuild="$work/shared-build"
  sprefix="$work/shared-prefix"
  options=(-G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$(cache "$build" CMAKE_C_COMPILER)"
    -DCMAKE_BUILD_TYPE="${build_type:-RelWithDebInfo}" -DSANITIZE="${sanitize:-OFF}"
    -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF -DCMAKE_INSTALL_LIBDIR="$libdir")
  if [[ -n "$make_program" ]]; then options+=(-DCMAKE_MAKE_PROGRAM="$make_program"); fi
  targets=(brisal)
  if ((have_gorvan)); then targets+=(gorvan); fi
  check "shared: configure" run_logged "$work/shared-configure.log" \
    cmake -S "$source" -B "$sbuild" "${options[@]}"
  check "shared: build the libraries" run_logged "$work/shared-build.log" \
    cmake --build "$sbuild" --parallel 4 --target "${targets[@]}"
  for component in libraries development; do
    check "shared: install the $component component" run_logged "$work/shared-$component.log" \
      cmake --install "$sbuild" --prefix "$sprefix" --component "$component"
  done
  for library in "${targets[@]}"; do
    file="$sprefix/$libdir/lib$library.so.2.7.0"
    check "shared: lib$library.so.2.7.0 is the library" test -f "$file" -a ! -L "$file"
    same "shared: lib$library.so.2 links to it" "lib$library.so.2.7.0" \
      "$(readlink "$sprefix/$libdir/lib$library.so.2" 2>&1)"
    same "shared: lib$library.so links to the SONAME" "lib$library.so.2" \
      "$(readlink "$sprefix/$libdir/lib$library.so" 2>&1)"
    same "shared: SONAME of lib$library" "lib$library.so.2" \
      "$(objdump -p "$file" 2>&1 | awk '$1 == "SONAME" { print $2 }')"
    check "shared: no static lib$library" test ! -e "$sprefix/$libdir/lib$library.a"
  done
  if ((have_gorvan)); then
    check "shared: libgorvan needs libbrisal.so.2 and GMP" \
      grep -qzE 'NEEDED +libbrisal\.so\.2.*NEEDED +libgmp' \
      <<<"$(objdump -p "$sprefix/$libdir/libgorvan.so.2.7.0" 2>&1 | tr '\n' ' ')"
  fi
  check "shared: only the libraries' parts were installed" test ! -e "$sprefix/$bindir"
  build_with_pkg_config "shared pkg-config" "$sprefix" "$sprefix/$libdir" "$work/spc"
  check "shared pkg-config: hashcode uses libbrisal.so.2" \
    grep -q 'NEEDED *libbrisal\.so\.2' <<<"$(objdump -p "$work/spc/hashcode" 2>&1)"
  run_downstream "shared pkg-config" "$work/spc" LD_LIBRARY_PATH="$sprefix/$libdir"
  build_with_cmake "shared find_package" "$sprefix" "$work/scm"
  # CMake gives the downstream a build RPATH to the imported shared library.
  run_downstream "shared find_package" "$work/scm"
fi

finish install
