#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# listform's throughput on three corpora that bench/listform_gen.py makes:
# "mixed" (many small lists of short tokens, long binary atoms, deep
# nesting; canonical text), the same converted to the advanced syntax
# ("advanced": wrapped base64 and quoted strings under indentation, what
# listform itself writes) and "wide" (small atoms in wide lists; canonical).
# Each input syntax is converted to every output syntax (canonical,
# advanced, transport, hex) and fingerprinted with --hash, beside the floor
# of the machine for octet-at-a-time work: a loop copying standard input to
# standard output with getc_unlocked and putc_unlocked, built here. Each
# ratio compares the row's time per octet of the larger of its input and
# output with the copy loop's per octet. Peak memory of each run is shown
# too; it should follow the largest atom (1 MiB), not the input. A last row
# hashes the mixed corpus as one stream with filesum, the part of --hash
# that no conversion work can make cheaper, and a last line times SHA-1 of
# each of its expressions on its own, in memory, padding included, and
# then as --hash takes them, short ones many at a time: what --hash adds to
# canonical->canonical at the least.
#
# Usage: bench/listform.sh [BUILD_DIR] [MEGABYTES]   (defaults: build, 100)
# Environment: BASELINE=BUILD_DIR adds, under every listform row, the same
# run by that build's listform ("[baseline]"), in the same rounds, so that
# a change is measured against what it changes in one run; REPEAT (5)
# rounds of runs, each taking every row in turn, the
# best of each row kept; CC (cc) for the copy loop; CALLGRIND=MEGABYTES adds
# a table of machine instructions per octet, counted by valgrind's callgrind
# on corpora of that size: unlike times, these counts hardly move on a busy
# machine. (Under valgrind the hashes take their portable paths.) Where
# `perf stat` can count, a table of cycles, instructions and branch misses
# per octet follows the times.
set -euo pipefail

build=${1:-build}
megabytes=${2:-100}
repeat=${REPEAT:-5}
listform="$build/tools/listform"
here="$(cd "$(dirname "$0")" && pwd)"
[[ -x $listform ]] || { echo "no $listform: build it first" >&2; exit 1; }
baseline=""
if [[ -n ${BASELINE:-} ]]; then
  baseline="$BASELINE/tools/listform"
  [[ -x $baseline ]] || { echo "no $baseline: build it first" >&2; exit 1; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/copy.c" <<'EOF'
#include <stdio.h>
int main(void) {
  int c;
  while ((c = getc_unlocked(stdin)) != EOF) {
    if (putc_unlocked(c, stdout) == EOF) return 1;
  }
  return fflush(stdout) != 0;
}
EOF
"${CC:-cc}" -O2 -o "$work/copy" "$work/copy.c"

# Makes the corpora of MEGABYTES. The canonical ones are canonical text, so
# their canonical conversion gives them back octet for octet.
make_corpora() {
  python3 "$here/listform_gen.py" "$1" >"$work/mixed"
  python3 "$here/listform_gen.py" "$1" --wide >"$work/wide"
  "$listform" -s advanced <"$work/mixed" >"$work/advanced"
  for corpus in mixed wide; do
    "$listform" -s canonical <"$work/$corpus" | cmp -s - "$work/$corpus" ||
      { echo "canonical->canonical is no identity on the $corpus corpus" >&2; exit 1; }
  done
}
make_corpora "$megabytes"

size_of() { stat -c %s "$1"; }

# The rows: a label, an input file and a command each. The command's output
# goes to /dev/null; `octets` is the larger of the input and the output.
labels=() inputs=() commands=() octets=()
add_row() {  # label, input file, command...
  local label=$1 input=$2 out
  shift 2
  labels+=("$label")
  inputs+=("$input")
  commands+=("$(printf '%q ' "$@")")
  out=$("$@" <"$input" | wc -c)
  octets+=("$(( out > $(size_of "$input") ? out : $(size_of "$input") ))")
}
add_listform_row() {  # label, input file, listform's arguments...
  local label=$1 input=$2
  shift 2
  add_row "$label" "$input" "$listform" "$@"
  [[ -z $baseline ]] || add_row "  [baseline]" "$input" "$baseline" "$@"
}
add_rows() {
  add_row "copy loop (floor)" "$work/mixed" "$work/copy"
  for corpus in mixed advanced wide; do
    for syntax in canonical advanced transport hex; do
      add_listform_row "$corpus->$syntax" "$work/$corpus" -s "$syntax"
    done
    [[ $corpus == advanced ]] || add_listform_row "$corpus --hash (sha1)" "$work/$corpus" --hash
  done
  add_listform_row "mixed --hash=sha256" "$work/mixed" --hash=sha256
  # SHA-1 of the same octets as one stream, for scale: what --hash adds to
  # a conversion cannot be less than this (it is more, since every
  # expression ends with a padded block of its own).
  if [[ -x $build/tools/filesum ]]; then
    add_row "mixed, sha1 alone (filesum)" "$work/mixed" "$build/tools/filesum" -a sha1
  fi
}
add_rows
row_of() {
  local i
  for i in "${!labels[@]}"; do if [[ ${labels[i]} == "$1" ]]; then echo "$i"; fi; done
}

# Each row keeps the best of `repeat` runs, in seconds of CPU time (user and
# system, which a busy machine disturbs less than elapsed time), with its
# peak memory. The rounds take every row in turn, so that a busy spell of
# the machine falls on all rows alike rather than on a few.
best=()
for ((round = 0; round < repeat; ++round)); do
  for i in "${!labels[@]}"; do
    line=$(eval "/usr/bin/time -f '%U %S %M' ${commands[i]}" <"${inputs[i]}" 2>&1 >/dev/null |
      tail -n 1 | awk '{ printf "%.2f %s", $1 + $2, $3 }')
    if [[ -z ${best[i]:-} ]] || awk -v a="${line% *}" -v b="${best[i]% *}" 'BEGIN { exit !(a < b) }'; then
      best[i]=$line
    fi
  done
done

printf '%-30s %9s %9s %10s %9s %11s\n' run "MB" seconds "MB/s" "vs copy" "peak KiB"
floor="" seconds_of=()
for i in "${!labels[@]}"; do
  seconds=${best[i]% *}
  peak=${best[i]#* }
  seconds_of[i]=$seconds
  mb=$(awk -v s="${octets[i]}" 'BEGIN { printf "%.1f", s / 1e6 }')
  # The floor's rate in MB/s; every ratio compares rates over the larger of
  # input and output.
  [[ -n $floor ]] || floor=$(awk -v m="$mb" -v s="$seconds" 'BEGIN { if (s == 0) s = 0.005; print m / s }')
  awk -v l="${labels[i]}" -v m="$mb" -v s="$seconds" -v f="$floor" -v p="$peak" \
    'BEGIN { if (s == 0) s = 0.005; t = m / s; printf "%-30s %9s %9.2f %10.1f %8.2fx %11s\n", l, m, s, t, f / t, p }'
done
ratio() {  # label, row, row: the time of the first row over the second's
  awk -v l="$1" -v a="${seconds_of[$2]}" -v b="${seconds_of[$3]}" \
    'BEGIN { if (b == 0) b = 0.005; printf "%s: %.2fx\n", l, a / b }'
}
echo
# The baseline's run of a row is the row after it.
for corpus in mixed wide; do
  hash_row=$(row_of "$corpus --hash (sha1)") canonical_row=$(row_of "$corpus->canonical")
  ratio "--hash over canonical->canonical ($corpus)" "$hash_row" "$canonical_row"
  [[ -z $baseline ]] || ratio "  [baseline]" "$((hash_row + 1))" "$((canonical_row + 1))"
done
sha1_row=$(row_of "mixed, sha1 alone (filesum)")
[[ -z $sha1_row ]] || ratio "sha1 alone over canonical->canonical (mixed)" "$sha1_row" "$(row_of "mixed->canonical")"

# The least time --hash could take beside the conversion: SHA-1 of each
# top-level expression of a canonical corpus on its own, read from memory,
# through brisal's fastest path, as the program prints it (the time to
# read the file and find the expressions is left out).
cat >"$work/floor.cc" <<'EOF'
#include <brisal/hash.h>
#include <chrono>
#include <cstdio>
#include <vector>
int main(int argc, char **argv) {
  std::FILE *f = std::fopen(argv[1], "rb");
  if (f == nullptr) return 1;
  std::vector<unsigned char> text;
  unsigned char block[65536];
  for (size_t n; (n = std::fread(block, 1, sizeof block, f)) != 0;) text.insert(text.end(), block, block + n);
  // The expressions of canonical text: brackets, hints and N:octets atoms.
  std::vector<std::pair<size_t, size_t>> expressions;
  size_t depth = 0, start = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (c == '(' || c == ')') {
      if (c == '(' && depth++ == 0) start = i;
      ++i;
      if (c == ')' && --depth == 0) expressions.push_back({start, i - start});
    } else if (c == '[' || c == ']') {
      ++i;
    } else {
      size_t length = 0, from = i;
      while (text[i] != ':') length = 10 * length + (text[i++] - '0');
      i += 1 + length;
      if (depth == 0) expressions.push_back({from, i - from});
    }
  }
  const brisal_hash *hash = &brisal_sha1;
  std::vector<unsigned char> context(hash->context_size);
  unsigned char digest[20];
  // As --hash takes them: up to 1 KiB many at a time, 256 to a batch; the
  // longer ones alone.
  std::vector<const unsigned char *> messages;
  std::vector<size_t> lengths;
  std::vector<unsigned char> digests(20 * 256);
  double best = 1e9, best_many = 1e9, best_long = 1e9;
  for (int round = 0; round < 5; ++round) {
    auto begin = std::chrono::steady_clock::now();
    for (auto [at, size] : expressions) {
      hash->init(context.data());
      hash->update(context.data(), size, text.data() + at);
      hash->digest(context.data(), sizeof digest, digest);
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    if (took.count() < best) best = took.count();
    begin = std::chrono::steady_clock::now();
    hash->init(context.data());
    for (size_t i = 0; i <= expressions.size(); ++i) {
      if (i == expressions.size() || messages.size() == 256 || expressions[i].second > 1024) {
        brisal_hash_digest_many(hash, context.data(), messages.size(), messages.data(),
                                lengths.data(), digests.data());
        messages.clear();
        lengths.clear();
      }
      if (i == expressions.size()) break;
      auto [at, size] = expressions[i];
      if (size > 1024) {
        hash->update(context.data(), size, text.data() + at);
        hash->digest(context.data(), sizeof digest, digest);
        continue;
      }
      messages.push_back(text.data() + at);
      lengths.push_back(size);
    }
    took = std::chrono::steady_clock::now() - begin;
    if (took.count() < best_many) best_many = took.count();
    // The longer ones alone: each is one stream through the block
    // function, which no batching shortens.
    begin = std::chrono::steady_clock::now();
    for (auto [at, size] : expressions) {
      if (size <= 1024) continue;
      hash->update(context.data(), size, text.data() + at);
      hash->digest(context.data(), sizeof digest, digest);
    }
    took = std::chrono::steady_clock::now() - begin;
    if (took.count() < best_long) best_long = took.count();
  }
  std::printf("%.3f %.3f %.3f\n", best, best_many, best_long);
}
EOF
if [[ -f $build/support/libbrisal.a ]] &&
  "${CXX:-c++}" -O2 -std=c++20 -I"$here/../support/include" -o "$work/floor" "$work/floor.cc" \
    "$build/support/libbrisal.a"; then
  read -r floor_seconds many_seconds long_seconds < <("$work/floor" "$work/mixed")
  awk -v f="$floor_seconds" -v m="$many_seconds" -v l="$long_seconds" \
    -v c="${seconds_of[$(row_of "mixed->canonical")]}" \
    'BEGIN { if (c == 0) c = 0.005
      printf "sha1 of each expression alone (mixed), in memory: %.3f s, %.2fx of canonical->canonical\n", f, f / c
      printf "  the same, up to 1 KiB many at a time: %.3f s, %.2fx of canonical->canonical\n", m, m / c
      printf "  of which the expressions over 1 KiB, each one stream: %.3f s, %.2fx\n", l, l / c }'
fi

# Hardware counts per octet, where perf can read them.
perf_check=$(perf stat -x, -e cycles,instructions,branch-misses true 2>&1 || echo "not supported")
if command -v perf >/dev/null && [[ $perf_check != *"not supported"* ]]; then
  printf '\n%-30s %9s %9s %13s\n' "run (perf stat)" "cycles/o" "instr./o" "br.-misses/ko"
  for i in "${!labels[@]}"; do
    eval "perf stat -x, -e cycles,instructions,branch-misses -o $work/perf ${commands[i]}" \
      <"${inputs[i]}" >/dev/null
    awk -F, -v l="${labels[i]}" -v n="${octets[i]}" \
      '$3 ~ /^cycles/ { c = $1 } $3 ~ /^instructions/ { ins = $1 } $3 ~ /^branch-misses/ { b = $1 }
       END { printf "%-30s %9.2f %9.2f %13.3f\n", l, c / n, ins / n, 1000 * b / n }' "$work/perf"
  done
fi

[[ -n ${CALLGRIND:-} ]] || exit 0
command -v valgrind >/dev/null || { echo "no valgrind: no instruction counts" >&2; exit 1; }
make_corpora "$CALLGRIND"
labels=() inputs=() commands=() octets=()
add_rows
# Prints instructions per octet (the larger of input and output) for row i.
instructions() {
  local i=$1 total
  eval "valgrind --tool=callgrind --callgrind-out-file=/dev/null ${commands[i]}" \
    <"${inputs[i]}" 2>"$work/cg.err" >/dev/null
  total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/cg.err")
  awk -v t="$total" -v s="${octets[i]}" 'BEGIN { printf "%.2f", t / s }'
}
printf '\n%-30s %14s %9s\n' "run ($CALLGRIND MB, callgrind)" "instr./octet" "vs copy"
copy_ir=""
for i in "${!labels[@]}"; do
  ir=$(instructions "$i")
  [[ -n $copy_ir ]] || copy_ir=$ir
  awk -v l="${labels[i]}" -v i="$ir" -v c="$copy_ir" 'BEGIN { printf "%-30s %14.2f %8.2fx\n", l, i, i / c }'
done
