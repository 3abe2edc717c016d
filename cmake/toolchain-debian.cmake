# SPDX-License-Identifier: MIT
# The part shared by the cross builds: Debian's cross compilers for the
# target named by `brisal_cross_triplet` and `brisal_cross_processor`, the
# target's GMP from its multiarch folder, and qemu-user to run the target's
# programs, so that plain `ctest` runs every test under the emulator.
# Included by cmake/toolchain-<target>.cmake, never on its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${brisal_cross_processor})
set(CMAKE_C_COMPILER ${brisal_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${brisal_cross_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${brisal_cross_triplet})

# Programs come from the host; libraries, headers and packages only from the
# target's folders, never the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${brisal_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${brisal_cross_triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The target's dynamic loader and libraries, for any program linked
# dynamically, are under /usr/<triplet>.
find_program(brisal_qemu qemu-${brisal_cross_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${brisal_qemu} -L /usr/${brisal_cross_triplet})

# Under Debian 12's qemu-user 7.2, dynamically linked target programs
# misbehave: on s390x every one aborts at start ("stack smashing detected",
# even a hello-world), on aarch64 the child of fork() spins for ever (which
# hangs every GoogleTest death test). Statically linked ones run correctly,
# so the programs link GMP and the C and C++ runtimes statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/toolchain-static-rules.cmake)
