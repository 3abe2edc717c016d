# SPDX-License-Identifier: MIT
# Platform overrides for a toolchain that links statically (the cross builds):
# libraries are searched for as archives only, so that GMP from pkg-config
# resolves to libgmp.a and not to a shared object that -static cannot take.
# Loaded through CMAKE_USER_MAKE_RULES_OVERRIDE, after CMake's platform files.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
