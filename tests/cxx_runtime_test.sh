#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# None of the four programs needs the C++ runtime library: neither the
# program nor a library it loads names libstdc++ (or libc++), and the
# program imports no symbol of a GLIBCXX or CXXABI version, nor any C++
# symbol. Loading that library costs every start several times the
# instructions of the rest. Arguments: the build folder and the source
# folder.
set -euo pipefail
if [[ -n "${BRISAL_EMULATOR:-}" ]]; then
  # 77: ctest reports the test as skipped.
  echo "cxx-runtime: skipped in a cross build: the host's loader cannot list what the programs load"
  exit 77
fi
# shellcheck source=helpers/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers/checks.sh"
start_test brisal-cxx-runtime "$1" "$2"
for setting in SANITIZE FUZZ; do
  if grep -qE "^$setting:BOOL=(ON|TRUE|YES|1)$" "$build/CMakeCache.txt"; then
    echo "cxx-runtime: skipped in a $setting build: its runtime libraries bring the C++ one along"
    exit 77
  fi
done
if grep -qE '^CMAKE_BUILD_TYPE:STRING=(Debug)?$' "$build/CMakeCache.txt"; then
  echo "cxx-runtime: skipped in an unoptimised build: it keeps out of line the C++ library's" \
    "helpers (range checks that may throw, unwinding of cleanups) that optimisation removes"
  exit 77
fi
if ! grep -qs 'CMAKE_CXX_COMPILER_ID "GNU"' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake; then
  echo "cxx-runtime: skipped: only GCC's driver links with --as-needed, which drops the" \
    "C++ runtime a program does not use"
  exit 77
fi
for tool in nm ldd; do
  if ! command -v "$tool" >/dev/null; then
    echo "cxx-runtime: skipped: no $tool on this machine"
    exit 77
  fi
done

# refuse DESCRIPTION PATTERN COMMAND...: fails when the command fails or
# prints a line matching the extended regular expression.
refuse() {
  local what=$1 pattern=$2
  shift 2
  if ! "$@" >"$work/output" 2>&1; then
    fail "$program: $1 fails:"
    sed 's/^/  /' "$work/output" >&2
  elif grep -E "$pattern" "$work/output" >"$work/found"; then
    fail "$program: $what:"
    sed 's/^/  /' "$work/found" >&2
  else
    pass
  fi
}

for program in listform keyform filesum randbytes; do
  path="$build/tools/$program"
  if [[ ! -x "$path" ]]; then
    fail "$program: no program $path"
    continue
  fi
  refuse "loads the C++ runtime library" 'lib(std)?c\+\+' ldd "$path"
  # Its imports: versioned ones of the C++ runtime, and any mangled name
  # (operator new, the __throw_ helpers, ...).
  refuse "imports from the C++ runtime" '@(GLIBCXX|CXXABI)_|[[:space:]]_Z|__gxx_personality' \
    nm -D --undefined-only "$path"
done
finish cxx-runtime
