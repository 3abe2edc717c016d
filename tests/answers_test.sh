#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The programs' answers on fixed inputs, one line each, compared with
# tests/data/answers.txt. Every build gives the same answers: the native one
# and the cross builds (aarch64, big-endian s390x) under the emulator, so this
# shows byte order, word size and the choice of paths changing nothing:
# digests over every block boundary, base64 and base16 of atoms of every
# length, listform's conversions and their round trips back to canonical
# form, randbytes' first octets for fixed seeds, keyform on the key fixtures.
# Host tools (od, sha256sum, python3 for the inputs) work around the
# programs. Arguments: the build folder and the source folder; a third
# argument --write writes the answers file instead of comparing with it.
set -euo pipefail
# shellcheck source=helpers/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/helpers/checks.sh"
start_test brisal-answers "$1" "$2"
mode=${3:-compare}
# The programs, or in a cross build their launchers under the emulator.
tools=${BRISAL_TOOLS:-$build/tools}
expected="$source/tests/data/answers.txt"

# answer COMMAND: one line, the command, its exit status and its standard
# output: short printable output as it is (newlines as \n), anything else as
# its length and SHA-256. Messages are left to the programs' own tests. The command runs in the scratch folder, with the
# fixtures under keys/ and inputs/.
answer() {
  local status=0 octets shown
  (cd "$work" && bash -c "$1") >"$work/out" 2>/dev/null || status=$?
  octets=$(wc -c <"$work/out")
  if ((octets <= 100)) && (($(LC_ALL=C tr -d '[:print:]\n' <"$work/out" | wc -c) == 0)); then
    shown=$(LC_ALL=C awk 'BEGIN { ORS = "\\n" } { print }' "$work/out")
  else
    shown="$octets octets, sha256 $(sha256sum <"$work/out" | cut -d' ' -f1)"
  fi
  printf '%s => %d: %s\n' "$1" "$status" "$shown"
}

# round_trip FILE SYNTAX: listform's output in SYNTAX, read back, gives the
# canonical form of FILE again (when FILE is a valid expression).
round_trip() {
  local file=$1 syntax=$2
  answer "listform -s $syntax < $file"
  (cd "$work" && listform -s canonical <"$file" >"$work/canonical" 2>/dev/null) || return 0
  if (cd "$work" && listform -s "$syntax" <"$file" | listform -s canonical | cmp -s - "$work/canonical"); then
    pass
  else
    fail "listform: $file in $syntax syntax does not read back to its canonical form"
  fi
}

PATH="$tools:$PATH"

# Inputs made on the host: a pattern of octets, and canonical atoms of
# every length up to three base64 lines.
mkdir -p "$work/inputs"
ln -s "$source/tests/data/keys" "$work/keys"
/usr/bin/python3 - "$work/inputs" <<'EOF'
import sys
folder = sys.argv[1]
pattern = bytes((i * i + 7 * i + 3) & 0xFF for i in range(200000))
open(f"{folder}/pattern", "wb").write(pattern)
for n in range(0, 200):
    open(f"{folder}/atom{n}", "wb").write(b"%d:" % n + pattern[:n])
EOF
cp "$source"/fuzz/corpus/listform/* "$work/inputs/"

generate() {
  echo "--- filesum: every block boundary, digests cut short, raw output"
  local algorithm n
  for algorithm in md5 sha1 sha256; do
    for n in 0 1 3 55 56 57 63 64 65 111 112 119 120 127 128 129 1000 65536 200000; do
      answer "head -c $n inputs/pattern | filesum -a $algorithm"
    done
    answer "filesum -a $algorithm -l 5 inputs/pattern"
    answer "filesum -a $algorithm --raw < inputs/pattern | od -An -tx1"
  done

  echo "--- listform: base64, base16 and transport forms of atoms of every length"
  for ((n = 0; n < 200; n += n < 100 ? 1 : 11)); do
    for syntax in advanced hex transport; do round_trip "inputs/atom$n" "$syntax"; done
  done
  answer "listform -s advanced -w 0 < inputs/atom199"
  answer "listform -s advanced -w 17 < inputs/atom199"

  echo "--- listform: the seeds and the key S-expressions in every syntax, and their hashes"
  local file syntax
  for file in "$source"/fuzz/corpus/listform/* "$source"/tests/data/keys/kf-*.sexp; do
    case $file in
      */keys/*) file="keys/${file##*/}" ;;
      *) file="inputs/${file##*/}" ;;
    esac
    for syntax in canonical advanced hex transport; do round_trip "$file" "$syntax"; done
    for algorithm in md5 sha1 sha256; do answer "listform --hash=$algorithm < $file"; done
  done

  echo "--- randbytes: the first octets for fixed seeds"
  local seed
  for seed in 1 2 42 31415 2147483647; do
    answer "randbytes $seed | head -c 32 | od -An -tx1 | tr -s ' \\n' ' '"
    answer "randbytes $seed | head -c 1000000"
  done

  echo "--- keyform: every RSA and DSA key fixture, in each form it reads"
  local key type
  shopt -s nullglob
  for key in "$source"/tests/data/keys/kf-{rsa,dsa}*.{priv,pub,spki}.{der,b64,pem} \
    "$source"/tests/data/keys/gv-*.{priv,pub,spki}.der; do
    key=${key##*/}
    case $key in
      *.spki.*) type=--public-key-info ;;
      *rsa*.priv.*) type=--private-rsa-key ;;
      *rsa*.pub.*) type=--public-rsa-key ;;
      *dsa*.priv.*) type=--private-dsa-key ;;
      *) fail "keyform: no key type for $key"; continue ;;
    esac
    case $key in
      *.pem) answer "keyform keys/$key" ;;
      *.b64) answer "keyform $type -b keys/$key" ;;
      *) answer "keyform $type keys/$key" ;;
    esac
  done
  shopt -u nullglob
}

generate >"$work/answers"
if [[ "$mode" == --write ]]; then
  cp "$work/answers" "$expected"
  echo "answers: wrote $(wc -l <"$expected") lines to $expected"
  exit 0
fi
if diff -u "$expected" "$work/answers" >"$work/diff"; then
  pass
else
  fail "answers differ from tests/data/answers.txt:"
  head -n 60 "$work/diff" >&2
fi
finish answers
