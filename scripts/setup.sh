#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build, the tests, the fuzzers
# and the benchmarks need and this machine lacks. Run as root.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libgmp-dev libgtest-dev libgmock-dev
  libbenchmark-dev clang libclang-rt-dev openssl python3 python3-cryptography
  python3-cryptography-vectors libgcrypt20-dev coreutils groff-base man-db)
# The install test's C program and its lists of exported symbols (nm).
packages+=(gcc binutils)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
