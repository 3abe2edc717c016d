// SPDX-License-Identifier: MIT
// What the fuzz targets share: standard error sent to /dev/null, fatal
// exits through die brought back to the target, and stream buffers small
// enough that the input straddles their refills.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "misc.h"

// fuzz_quiet_stderr points stderr at /dev/null for the rest of the run: the
// programs' reports on refused inputs would drown the fuzzer's own. The
// fuzzer, the sanitizers and the replay main keep their own handles on the
// descriptor. Targets call it from LLVMFuzzerInitialize.
inline void fuzz_quiet_stderr() {
  std::FILE *quiet = std::fopen("/dev/null", "w");
  if (quiet == nullptr) { std::abort(); }
  stderr = quiet;
}

inline std::jmp_buf fuzz_fatal_return;

[[noreturn]] inline void fuzz_return_from_die() { std::longjmp(fuzz_fatal_return, 1); }

// fuzz_catch_die runs `body` and returns true when it returns, false when
// it ends through die. A fatal exit skips the destructors of body's locals:
// keep what must survive it (records to clear, streams to close) outside.
template <typename Body>
bool fuzz_catch_die(Body &&body) {
  volatile bool completed = false;
  die_handler = fuzz_return_from_die;
  if (setjmp(fuzz_fatal_return) == 0) {
    body();
    completed = true;
  }
  die_handler = nullptr;
  return completed;
}

// fuzz_small_buffer gives `file` a buffer of size % 13 octets, so that most
// inputs meet refills everywhere, and leaves the default one, which holds a
// whole input, when that is 0. The buffer is shared: one such stream may be
// open at a time. (glibc keeps its own buffer size unless it is given the
// buffer too.)
inline void fuzz_small_buffer(std::FILE *file, size_t size) {
  static char buffer[13];
  if (size % 13 != 0) { std::setvbuf(file, buffer, _IOFBF, size % 13); }
}
