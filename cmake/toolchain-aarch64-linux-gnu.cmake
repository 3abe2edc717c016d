# SPDX-License-Identifier: MIT
# 64-bit ARM, little-endian:
#   cmake -S . -B build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(brisal_cross_triplet aarch64-linux-gnu)
set(brisal_cross_processor aarch64)
set(brisal_cross_qemu aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian.cmake)
