#!/usr/bin/env bash
# Set-up, a build, and a short look at the suite at work on data it makes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/demo >/dev/null
bin=build/demo/tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
show() { printf '\n$ %s\n' "$*"; "$@"; }

printf 'hello, world\n' >"$work/hello.txt"
head -c 100000 /dev/zero >"$work/zeros.bin"
show "$bin/filesum" --list
show "$bin/filesum" -a sha256 "$work/hello.txt" "$work/zeros.bin"
show "$bin/filesum" -a md5 -l 8 "$work/hello.txt"
