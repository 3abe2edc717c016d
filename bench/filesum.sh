#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Whole-process throughput of filesum beside `openssl dgst`, for every
# algorithm filesum lists, on one file held in the page cache; for MD5,
# SHA-1 and SHA-256 also beside an earlier filesum build. MB/s are 10^6
# octets per second of wall time. The runs interleave: each round runs
# every command once, and the best of the rounds counts, so that a change
# in the machine's load touches all columns alike. Then the peak resident
# memory of each program on a small and on the large file.
#
# Usage: bench/filesum.sh [BUILD_DIR [BASELINE_FILESUM]]
#   BUILD_DIR defaults to build; BASELINE_FILESUM, a filesum binary to
#   compare with, defaults to /work/baseline/build/tools/filesum when that
#   exists (the column is left out without one).
# Environment: SIZE (1024) MiB of input, REPEAT (3) rounds, ALGORITHMS
# (every one) the algorithms to run, separated by spaces; TMPDIR for the
# input file.
set -euo pipefail

build=${1:-build}
filesum="$build/tools/filesum"
baseline=${2:-/work/baseline/build/tools/filesum}
size_mib=${SIZE:-1024}
repeat=${REPEAT:-3}
[[ -x $filesum ]] || { echo "no $filesum: build it first" >&2; exit 1; }
command -v openssl >/dev/null || { echo "needs openssl" >&2; exit 1; }
[[ -x $baseline ]] || baseline=""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big="$work/big"
small="$work/small"
head -c $((size_mib * 1048576)) /dev/urandom >"$big"
head -c 1000 /dev/urandom >"$small"
octets=$(stat -c %s "$big")
cat "$big" >/dev/null  # into the page cache

# filesum's name and openssl dgst's for each algorithm.
algorithms=(md5 sha1 sha256 sha224 sha384 sha512 sha512-224 sha512-256
  sha3-224 sha3-256 sha3-384 sha3-512 blake2b blake2s)
if [[ -n ${ALGORITHMS:-} ]]; then read -r -a algorithms <<<"$ALGORITHMS"; fi
openssl_name() {
  case $1 in
    blake2b) echo blake2b512 ;;
    blake2s) echo blake2s256 ;;
    *) echo "$1" ;;
  esac
}
has_baseline() { [[ -n $baseline && ($1 == md5 || $1 == sha1 || $1 == sha256) ]]; }

# One run in nanoseconds; best[KEY] keeps the fastest, last[KEY] the latest
# and pairs[ALGORITHM] the ratio of each round's openssl run over the
# filesum run just before it, so that a swing in the machine's speed, which
# outlasts a pair of runs, touches both sides of each ratio alike.
declare -A best last pairs
run() {
  local key=$1 start end
  shift
  start=$(date +%s%N)
  "$@" >/dev/null
  end=$(date +%s%N)
  last[$key]=$((end - start))
  if [[ -z ${best[$key]:-} ]] || ((end - start < best[$key])); then best[$key]=$((end - start)); fi
}

for ((round = 0; round < repeat; round++)); do
  for algorithm in "${algorithms[@]}"; do
    run "ours $algorithm" "$filesum" -a "$algorithm" "$big"
    run "openssl $algorithm" openssl dgst "-$(openssl_name "$algorithm")" "$big"
    pairs[$algorithm]+=" $(awk -v a="${last["openssl $algorithm"]}" -v b="${last["ours $algorithm"]}" \
      'BEGIN { printf "%.4f", a / b }')"
    if has_baseline "$algorithm"; then run "baseline $algorithm" "$baseline" -a "$algorithm" "$big"; fi
  done
done

mbps() { awk -v o="$octets" -v ns="$1" 'BEGIN { printf "%.0f", o / ns * 1000 }'; }
ratio() { awk -v peer="$1" -v ns="$2" 'BEGIN { printf "%.2f", peer / ns }'; }
median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { printf "%.2f", (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'; }

printf '%s MiB in the page cache, best of %s interleaved rounds, MB/s;\n' "$size_mib" "$repeat"
printf 'the ratios are filesum'"'"'s speed over the other'"'"'s (above 1: filesum is faster); "paired"\n'
printf 'is the median over the rounds of the ratio within each round\n'
printf '%-11s %8s %13s %7s %7s %10s %7s\n' algorithm filesum "openssl dgst" ratio paired baseline ratio
for algorithm in "${algorithms[@]}"; do
  ours=${best["ours $algorithm"]}
  theirs=${best["openssl $algorithm"]}
  line=$(printf '%-11s %8s %13s %7s %7s' "$algorithm" "$(mbps "$ours")" "$(mbps "$theirs")" \
    "$(ratio "$theirs" "$ours")" "$(median <<<"${pairs[$algorithm]}")")
  if has_baseline "$algorithm"; then
    before=${best["baseline $algorithm"]}
    line+=$(printf ' %10s %7s' "$(mbps "$before")" "$(ratio "$before" "$ours")")
  fi
  echo "$line"
done

if [[ -x /usr/bin/time ]]; then
  echo
  echo "peak resident memory, KiB (sha256): small file (1000 octets), large file"
  peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
  printf '%-14s %8s %8s\n' filesum "$(peak "$filesum" -a sha256 "$small")" \
    "$(peak "$filesum" -a sha256 "$big")"
  printf '%-14s %8s %8s\n' "openssl dgst" "$(peak openssl dgst -sha256 "$small")" \
    "$(peak openssl dgst -sha256 "$big")"
  printf '%-14s %8s %8s\n' sha256sum "$(peak sha256sum "$small")" "$(peak sha256sum "$big")"
fi
