// The lagged Fibonacci generator's inner steps, for the library and its tests.
#pragma once

#include <brisal/lfib.h>

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define BRISAL_LFIB_X86 1
#else
#define BRISAL_LFIB_X86 0
#endif

// brisal_lfib_start is Knuth's ran_start: it fills `next` with the first 100
// numbers for `seed`, which must lie in 0 to 2^30 - 3.
void brisal_lfib_start(uint32_t next[brisal_lfib_long_lag], uint32_t seed);

// brisal_lfib_array is Knuth's ran_array: it writes the next `n` numbers
// (n at least 100) to `dst` and advances `next` past them.
void brisal_lfib_array(uint32_t next[brisal_lfib_long_lag], size_t n, uint32_t *dst);

// The batch step: it writes the octets of the next brisal_lfib_batch_size
// numbers to `dst` (the high 8 bits of each) and advances `next` past them.
// The portable form is always built. On x86-64 there are also an SSE2 form
// (part of every x86-64) and an AVX2 form, which may only be called when
// brisal_lfib_have_avx2 returns 1 (the processor and the system support it).
void brisal_lfib_batch_portable(uint32_t next[brisal_lfib_long_lag], uint8_t *dst);
#if BRISAL_LFIB_X86
void brisal_lfib_batch_sse2(uint32_t next[brisal_lfib_long_lag], uint8_t *dst);
void brisal_lfib_batch_avx2(uint32_t next[brisal_lfib_long_lag], uint8_t *dst);
int brisal_lfib_have_avx2();
#endif
