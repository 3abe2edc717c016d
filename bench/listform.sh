#!/usr/bin/env bash
# listform's throughput on a large realistic input (bench/listform_gen.py:
# many small lists of short tokens, long binary atoms, deep nesting), for
# canonical->canonical, advanced->canonical, canonical->advanced,
# canonical->transport and --hash, beside the floor of the machine for
# octet-at-a-time work: a loop copying standard input to standard output
# with getc_unlocked and putc_unlocked, built here. Peak memory of each run
# is shown too; it should follow the largest atom (1 MiB), not the input.
# A last row hashes the canonical input as one stream with filesum, the
# part of --hash that no conversion work can make cheaper.
#
# Usage: bench/listform.sh [BUILD_DIR] [MEGABYTES]   (defaults: build, 100)
# Environment: REPEAT (5) rounds of runs, the best of each row kept;
# CC (cc) for the copy loop; CALLGRIND=MEGABYTES adds a table of machine
# instructions per input octet, counted by valgrind's callgrind on a sample
# of that size: unlike times, these counts hardly move on a busy machine.
# (Under valgrind the hashes take their portable paths.)
set -euo pipefail

build=${1:-build}
megabytes=${2:-100}
repeat=${REPEAT:-5}
listform="$build/tools/listform"
here="$(cd "$(dirname "$0")" && pwd)"
[[ -x $listform ]] || { echo "no $listform: build it first" >&2; exit 1; }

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

# Makes the corpora of MEGABYTES: the canonical one, and the same converted
# to the advanced syntax. The canonical corpus is canonical text, so its
# canonical conversion gives it back octet for octet.
make_corpora() {
  python3 "$here/listform_gen.py" "$1" >"$work/canonical"
  "$listform" -s advanced <"$work/canonical" >"$work/advanced"
  "$listform" -s canonical <"$work/canonical" | cmp -s - "$work/canonical" ||
    { echo "canonical->canonical is no identity on the canonical corpus" >&2; exit 1; }
}
make_corpora "$megabytes"

size_of() { stat -c %s "$1"; }

# The rows: a label, an input file and a command each. The command's output
# goes to /dev/null.
labels=() inputs=() commands=()
add_row() {  # label, input file, command...
  labels+=("$1")
  inputs+=("$2")
  shift 2
  commands+=("$(printf '%q ' "$@")")
}
add_row "copy loop (floor)" "$work/canonical" "$work/copy"
add_row "canonical->canonical" "$work/canonical" "$listform" -s canonical
canonical_row=$((${#labels[@]} - 1))
add_row "advanced->canonical" "$work/advanced" "$listform" -s canonical
add_row "canonical->advanced" "$work/canonical" "$listform" -s advanced
add_row "canonical->transport" "$work/canonical" "$listform" -s transport
add_row "--hash (sha1)" "$work/canonical" "$listform" --hash
hash_row=$((${#labels[@]} - 1))
add_row "--hash=sha256" "$work/canonical" "$listform" --hash=sha256
# SHA-1 of the same octets as one stream, for scale: what --hash adds to a
# conversion cannot be less than this (it is more, since every expression
# ends with a padded block of its own).
filesum="$build/tools/filesum"
sha1_row=""
if [[ -x $filesum ]]; then
  add_row "sha1 alone (filesum)" "$work/canonical" "$filesum" -a sha1
  sha1_row=$((${#labels[@]} - 1))
fi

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

printf '%-24s %10s %9s %10s %9s %11s\n' run "input MB" seconds "MB/s" "vs copy" "peak KiB"
floor="" seconds_of=()
for i in "${!labels[@]}"; do
  seconds=${best[i]% *}
  peak=${best[i]#* }
  seconds_of[i]=$seconds
  mb=$(awk -v s="$(size_of "${inputs[i]}")" 'BEGIN { printf "%.1f", s / 1e6 }')
  # The floor's rate in MB/s; every ratio compares rates, since the
  # advanced input is larger than the canonical one.
  [[ -n $floor ]] || floor=$(awk -v m="$mb" -v s="$seconds" 'BEGIN { if (s == 0) s = 0.005; print m / s }')
  awk -v l="${labels[i]}" -v m="$mb" -v s="$seconds" -v f="$floor" -v p="$peak" \
    'BEGIN { if (s == 0) s = 0.005; t = m / s; printf "%-24s %10s %9.2f %10.1f %8.2fx %11s\n", l, m, s, t, f / t, p }'
done
awk -v h="${seconds_of[hash_row]}" -v c="${seconds_of[canonical_row]}" \
  'BEGIN { printf "\n--hash takes %.2fx the time of canonical->canonical\n", h / c }'
[[ -z $sha1_row ]] || awk -v s="${seconds_of[sha1_row]}" -v c="${seconds_of[canonical_row]}" \
  'BEGIN { printf "sha1 alone takes %.2fx the time of canonical->canonical\n", s / c }'

[[ -n ${CALLGRIND:-} ]] || exit 0
command -v valgrind >/dev/null || { echo "no valgrind: no instruction counts" >&2; exit 1; }
make_corpora "$CALLGRIND"
# Prints instructions per octet of the input file for the command.
instructions() {
  local input=$1 total
  shift
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>"$work/cg.err" >/dev/null
  total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' "$work/cg.err")
  awk -v t="$total" -v s="$(size_of "$input")" 'BEGIN { printf "%.2f", t / s }'
}
printf '\n%-24s %14s %9s\n' "run ($CALLGRIND MB)" "instr./octet" "vs copy"
copy_ir=""
ir_row() {  # label, input file, command...
  local label=$1 input=$2 ir
  shift 2
  ir=$(instructions "$input" "$@")
  [[ -n $copy_ir ]] || copy_ir=$ir
  awk -v l="$label" -v i="$ir" -v c="$copy_ir" 'BEGIN { printf "%-24s %14.2f %8.2fx\n", l, i, i / c }'
}
ir_row "copy loop (floor)" "$work/canonical" "$work/copy"
ir_row "canonical->canonical" "$work/canonical" "$listform" -s canonical
ir_row "advanced->canonical" "$work/advanced" "$listform" -s canonical
ir_row "canonical->advanced" "$work/canonical" "$listform" -s advanced
ir_row "canonical->transport" "$work/canonical" "$listform" -s transport
ir_row "--hash (sha1)" "$work/canonical" "$listform" --hash
