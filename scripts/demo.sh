#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Set-up, a build, and a short look at the suite at work on data it makes:
# an RSA key made by OpenSSL converted by keyform, shown and fingerprinted by
# listform, digests of files by filesum, and the start of randbytes' stream.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/demo -j "${JOBS:-$(nproc)}" >/dev/null
export PATH="$PWD/build/demo/tools:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# show prints a command line as a user would type it, runs it, and ends
# output that lacks a final line feed (canonical S-expressions) with one.
show() {
  printf '\n$ %s\n' "$1"
  local output
  output=$(bash -c "$1"; echo .)
  output=${output%.}
  printf '%s' "$output"
  if [[ -n "$output" && "$output" != *$'\n' ]]; then echo; fi
}

printf 'hello, world\n' >hello.txt
head -c 100000 /dev/zero >zeros.bin
show "filesum --list"
show "filesum -a sha256 hello.txt zeros.bin"
show "filesum -a md5 -l 8 hello.txt"

# A key as OpenSSL makes it; keyform reads the traditional PEM forms and the
# SubjectPublicKeyInfo "PUBLIC KEY".
openssl genrsa -traditional -out key.pem 2048 2>/dev/null
openssl rsa -in key.pem -pubout -out pub.pem 2>/dev/null
show "head -n 2 pub.pem"
show "keyform pub.pem | listform"
show "keyform pub.pem > key.sexp"
show "listform --hash < key.sexp"
show "listform --hash=sha256 < key.sexp"
# keyform writes the canonical form, so any SHA-1 program agrees.
show "sha1sum < key.sexp"
show "keyform key.pem | listform | sed -n 1,4p"

# The syntaxes, and back.
show "echo '(person (name Bob) (mail \"bob@example.org\"))' | listform -s canonical"
show "echo '(person (name Bob) (mail \"bob@example.org\"))' | listform -s transport"
show "echo '{KDY6cGVyc29uKDQ6bmFtZTM6Qm9iKSk=}' | listform"

# The same seed always gives the same stream.
show "randbytes 42 | od -A d -t x1 -N 32"
show "randbytes 42 | head -c 1M | filesum -a sha256"
