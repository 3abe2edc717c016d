#!/usr/bin/env bash
# Whole-process throughput of filesum beside `openssl dgst` and coreutils'
# md5sum, sha1sum and sha256sum on one file held in the page cache, as MB/s
# (10^6 octets per second of wall time) and as the ratio to the best peer;
# then the peak resident memory of each program on a small and on the large
# file.
#
# Usage: bench/filesum.sh [BUILD_DIR]   (default: build)
# Environment: SIZE (1024) MiB of input, REPEAT (3) runs of each command,
# the fastest kept; TMPDIR for the input file.
set -euo pipefail

build=${1:-build}
filesum="$build/tools/filesum"
size_mib=${SIZE:-1024}
repeat=${REPEAT:-3}
[[ -x $filesum ]] || { echo "no $filesum: build it first" >&2; exit 1; }
command -v openssl >/dev/null || { echo "needs openssl" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big="$work/big"
small="$work/small"
head -c $((size_mib * 1048576)) /dev/urandom >"$big"
head -c 1000 /dev/urandom >"$small"
octets=$(stat -c %s "$big")
cat "$big" >/dev/null  # into the page cache

# The fastest of $repeat runs, in nanoseconds.
best_ns() {
  local best=0 start end
  for ((i = 0; i < repeat; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    if ((best == 0 || end - start < best)); then best=$((end - start)); fi
  done
  echo "$best"
}

mbps() { awk -v o="$octets" -v ns="$1" 'BEGIN { printf "%.0f", o / ns * 1000 }'; }

printf '%s MiB in the page cache, best of %s runs, MB/s (ratio to the best peer)\n' \
  "$size_mib" "$repeat"
printf '%-8s %18s %18s %18s\n' algorithm filesum "openssl dgst" coreutils
for algorithm in md5 sha1 sha256; do
  ours=$(best_ns "$filesum" -a "$algorithm" "$big")
  openssl_ns=$(best_ns openssl dgst "-$algorithm" "$big")
  coreutils_ns=$(best_ns "${algorithm}sum" "$big")
  peer=$((openssl_ns < coreutils_ns ? openssl_ns : coreutils_ns))
  ratio() { awk -v p="$peer" -v ns="$1" 'BEGIN { printf "%.2f", p / ns }'; }
  printf '%-8s %11s (%s) %11s (%s) %11s (%s)\n' "$algorithm" \
    "$(mbps "$ours")" "$(ratio "$ours")" \
    "$(mbps "$openssl_ns")" "$(ratio "$openssl_ns")" \
    "$(mbps "$coreutils_ns")" "$(ratio "$coreutils_ns")"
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
