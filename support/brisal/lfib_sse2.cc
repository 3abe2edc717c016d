// The generator's batch step in SSE2, four numbers per vector.
#include "lfib_internal.h"

#if BRISAL_LFIB_X86

#include <emmintrin.h>

#include <cstring>

void brisal_lfib_batch_sse2(uint32_t next[brisal_lfib_long_lag], uint8_t *dst) {
  constexpr size_t kk = brisal_lfib_long_lag;
  constexpr size_t ll = brisal_lfib_short_lag;
  constexpr size_t batch = brisal_lfib_batch_size;
  static_assert(kk % 4 == 0 && batch % 16 == 0);
  // w[0..kk) are the numbers in `next`, w[kk + i] the i-th number after them;
  // the batch hands out w[0..batch) and keeps w[batch..batch + kk).
  alignas(16) uint32_t w[kk + batch];
  std::memcpy(w, next, kk * sizeof w[0]);
  const __m128i mask = _mm_set1_epi32((1 << 30) - 1);
  for (size_t j = kk; j < kk + batch; j += 16) {
    __m128i high[4];
    for (size_t k = 0; k < 4; ++k) {
      const size_t i = j + 4 * k;
      const __m128i old = _mm_load_si128(reinterpret_cast<const __m128i *>(w + i - kk));
      const __m128i lag = _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + i - ll));
      _mm_store_si128(reinterpret_cast<__m128i *>(w + i), _mm_and_si128(_mm_sub_epi32(old, lag), mask));
      high[k] = _mm_srli_epi32(old, 22);
    }
    // Each value is below 256, so the saturating packs keep it unchanged.
    const __m128i octets = _mm_packus_epi16(_mm_packs_epi32(high[0], high[1]),
                                            _mm_packs_epi32(high[2], high[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + (j - kk)), octets);
  }
  std::memcpy(next, w + batch, kk * sizeof w[0]);
}

#endif
