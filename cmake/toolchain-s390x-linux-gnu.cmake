# SPDX-License-Identifier: MIT
# IBM Z, 64-bit big-endian:
#   cmake -S . -B build/s390x -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x-linux-gnu.cmake
set(brisal_cross_triplet s390x-linux-gnu)
set(brisal_cross_processor s390x)
set(brisal_cross_qemu s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian.cmake)
