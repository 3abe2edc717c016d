# SPDX-License-Identifier: MIT
# One line per test, fuzz target and benchmark:
#
#   brisal_add_test(<name> [<library>...])     tests/<name>.cc, GoogleTest
#   brisal_add_fuzzer(<name> [<library>...])   fuzz/<name>.cc, libFuzzer entry
#   brisal_add_bench(<name> [<library>...])    bench/<name>.cc, Google Benchmark
#
# Each program links the libraries named on its line (which bring what they
# depend on), the shared tools unit and the libraries with their internal
# headers, so that it can call every path directly. brisal_check_all_added
# makes the configuration fail when a source file of the folder has no line.

# The files of the folder that match `pattern` must all have been added.
function(brisal_check_all_added pattern)
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/${pattern}")
  get_property(added DIRECTORY PROPERTY brisal_added)
  foreach(source IN LISTS sources)
    if(NOT source IN_LIST added)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${source} has no line in CMakeLists.txt")
    endif()
  endforeach()
endfunction()

function(brisal_add_program name)
  add_executable(${name} "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cc")
  target_link_libraries(${name} PRIVATE brisal_internals ${ARGN} tools_misc)
  set_property(DIRECTORY APPEND PROPERTY brisal_added "${name}.cc")
endfunction()

# Tests see the programs and the test data through the definitions in
# brisal_test_definitions, and run after the programs are built.
function(brisal_add_test name)
  brisal_add_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE test_helpers GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${brisal_test_definitions})
  add_dependencies(${name} listform filesum randbytes keyform)
  # Under the sanitizers an impossible allocation must still come back null,
  # as it does from the C library, so that the out-of-memory paths can be
  # tested.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1")
endfunction()

# With FUZZ=ON (clang) a fuzz target becomes a libFuzzer program with a
# short smoke run as its test; otherwise a replay main runs its seed corpus
# fuzz/corpus/<unit>/ as an ordinary test, so that every seed stays a
# regression case.
function(brisal_add_fuzzer name)
  brisal_add_program(${name} ${ARGN})
  string(REGEX REPLACE "_fuzz$" "" unit "${name}")
  set(corpus "${CMAKE_CURRENT_SOURCE_DIR}/corpus/${unit}")
  if(FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # New inputs go to a scratch folder, never the seeds.
    set(scratch "${CMAKE_CURRENT_BINARY_DIR}/${name}_scratch")
    file(MAKE_DIRECTORY "${scratch}")
    add_test(NAME ${name}_smoke COMMAND ${name} -max_total_time=${FUZZ_SECONDS}
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${scratch}" "${corpus}")
    set_tests_properties(${name}_smoke PROPERTIES TIMEOUT 600)
  else()
    target_sources(${name} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cc")
    add_test(NAME ${name}_corpus COMMAND ${name} "${corpus}")
  endif()
endfunction()

# Benchmarks are run by hand, never as tests.
function(brisal_add_bench name)
  brisal_add_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
endfunction()
