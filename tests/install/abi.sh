#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the dynamic symbols that libbrisal.so and libgorvan.so in the given
# folder define, one "library symbol" a line, sorted, after a header: the
# content of tests/install/abi.txt, which the install test compares with
# what a shared build exports. Usage: abi.sh LIBRARY_FOLDER
set -euo pipefail
cat <<'HEADER'
# The dynamic symbols that the shared libraries define: exactly their public
# interface, the declarations marked BRISAL_EXPORT. After a deliberate change
# of the interface, regenerate this file from a shared build:
#   cmake -S . -B build/shared -G Ninja -DBUILD_SHARED_LIBS=ON -DBUILD_TESTING=OFF
#   ninja -C build/shared brisal gorvan
#   bash tests/install/abi.sh build/shared/support > tests/install/abi.txt
HEADER
for library in brisal gorvan; do
  # AddressSanitizer adds an indicator beside each exported variable
  # (__odr_asan.NAME): instrumentation, not interface.
  nm -D --defined-only "$1/lib$library.so" |
    awk -v library="lib$library.so" '$NF !~ /^__odr_asan\./ { print library, $NF }'
done | LC_ALL=C sort
