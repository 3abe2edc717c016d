# SPDX-License-Identifier: MIT
# Test support for cross builds (cmake/toolchain-*.cmake), included by
# tests/CMakeLists.txt when CMAKE_CROSSCOMPILING is set.
#
# GoogleTest for the target, compiled from Debian's sources (package
# googletest): the host's libgtest is for the host's processor.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
if(NOT EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "A cross build compiles GoogleTest from its sources, which are not in "
    "${GOOGLETEST_SOURCE_DIR} (Debian's package googletest; scripts/setup.sh installs it)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Compiled with its own warning options: the project's -Werror set is for the
# project's sources. SYSTEM keeps its headers' warnings out of the tests too.
add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
set_property(TARGET gtest gtest_main PROPERTY COMPILE_OPTIONS "")

# brisal_emulated_program(program variable): writes emulated/<program>, a
# launcher that runs the target's program under the emulator, and sets
# `variable` to its path. Tests start programs by path, also from shell
# scripts and from host tools, and the host cannot run the target's
# programs without it.
function(brisal_emulated_program program variable)
  set(command "")
  foreach(word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
    string(APPEND command "'${word}' ")
  endforeach()
  set(launcher "${PROJECT_BINARY_DIR}/emulated/${program}")
  file(GENERATE OUTPUT "${launcher}"
    CONTENT "#!/bin/sh\nexec ${command}'$<TARGET_FILE:${program}>' \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(${variable} "${launcher}" PARENT_SCOPE)
endfunction()
