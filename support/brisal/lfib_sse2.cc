// The generator's batch step in SSE2, four numbers per vector.
#include "lfib_internal.h"

#if BRISAL_LFIB_SSE2

#include <emmintrin.h>

#include <cstring>

namespace {

__m128i load(const uint32_t *p) { return _mm_load_si128(reinterpret_cast<const __m128i *>(p)); }
__m128i loadu(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
void store(uint32_t *p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i *>(p), v); }
void storeu(uint32_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

}  // namespace

void brisal_lfib_batch_sse2(uint32_t next[brisal_lfib_long_lag], uint8_t *dst) {
  constexpr size_t kk = brisal_lfib_long_lag;
  constexpr size_t ll = brisal_lfib_short_lag;
  constexpr size_t batch = brisal_lfib_batch_size;
  static_assert(kk % 4 == 0 && ll % 4 == 1 && batch % 16 == 0);
  // w[0..kk) are the numbers in `next`, w[kk + i] the i-th number after them.
  // Vectors of w start at multiples of 4, so the loads of w[j - kk] match
  // earlier stores exactly. The loads of w[j - ll] would straddle two earlier
  // stores, which defeats store-to-load forwarding and stalls every step; so
  // u, a copy of w, is also written in vectors that start one number earlier,
  // exactly where those loads fall.
  alignas(16) uint32_t w[kk + batch];
  alignas(16) uint32_t u[kk + batch];
  std::memcpy(w, next, kk * sizeof w[0]);
  std::memcpy(u, next, kk * sizeof u[0]);
  const __m128i mask = _mm_set1_epi32((1 << 30) - 1);
  __m128i previous = load(w + kk - 4);
  for (size_t j = kk; j < kk + batch; j += 16) {
    __m128i high[4];
    for (size_t k = 0; k < 4; ++k) {
      const size_t i = j + 4 * k;
      const __m128i old = load(w + i - kk);
      const __m128i fresh = _mm_and_si128(_mm_sub_epi32(old, loadu(u + i - ll)), mask);
      store(w + i, fresh);
      // w[i - 1], w[i], w[i + 1], w[i + 2]
      storeu(u + i - 1, _mm_or_si128(_mm_slli_si128(fresh, 4), _mm_srli_si128(previous, 12)));
      previous = fresh;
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
