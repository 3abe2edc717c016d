// The generator's batch step in AVX2, eight numbers per vector. Compiled for
// the baseline target: the functions carry the instruction set themselves,
// and the library calls them only after the processor has been probed.
#include "lfib_internal.h"

#if BRISAL_LFIB_X86

#include <immintrin.h>

#include <cstring>

#define AVX2 __attribute__((target("avx2")))

namespace {

constexpr size_t kk = brisal_lfib_long_lag;
constexpr size_t batch = brisal_lfib_batch_size;

// Numbers 37 back from the vector that starts at w[i]: lanes 3 to 7 of the
// vector made five steps earlier (at w[i - 40]), then lanes 0 to 2 of the one
// made four steps earlier. Taking them from registers keeps the recurrence's
// short lag off the memory path, whose loads would straddle two stores.
AVX2 inline __m256i lag_37(__m256i five_back, __m256i four_back) {
  const __m256i middle = _mm256_permute2x128_si256(five_back, four_back, 0x21);
  return _mm256_alignr_epi8(middle, five_back, 12);
}

AVX2 inline __m256i loadu(const uint32_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

}  // namespace

AVX2 void brisal_lfib_batch_avx2(uint32_t next[brisal_lfib_long_lag], uint8_t *dst) {
  static_assert(brisal_lfib_short_lag == 37 && kk == 100 && batch % 160 == 0);
  // w[i] sits at buffer[i + 4], so that the vectors made at w[100 + 8k]
  // start on 32-octet boundaries. Inside the batch the numbers are kept
  // modulo 2^32; only their low 30 bits count, and they are exact.
  alignas(32) uint32_t buffer[4 + kk + batch];
  uint32_t *const w = buffer + 4;
  std::memcpy(w, next, kk * sizeof w[0]);
  // The last five vectors before w[100], oldest first.
  __m256i r0 = loadu(w + 60), r1 = loadu(w + 68), r2 = loadu(w + 76), r3 = loadu(w + 84),
          r4 = loadu(w + 92);
#define BRISAL_LFIB_STEP(s, s_next)                                                    \
  {                                                                                    \
    const size_t i = j + 8 * (s);                                                      \
    r##s = _mm256_sub_epi32(loadu(w + i - kk), lag_37(r##s, r##s_next));               \
    _mm256_store_si256(reinterpret_cast<__m256i *>(w + i), r##s);                      \
  }
  for (size_t j = kk; j < kk + batch; j += 40) {
    BRISAL_LFIB_STEP(0, 1)
    BRISAL_LFIB_STEP(1, 2)
    BRISAL_LFIB_STEP(2, 3)
    BRISAL_LFIB_STEP(3, 4)
    BRISAL_LFIB_STEP(4, 0)
  }
#undef BRISAL_LFIB_STEP
  for (size_t q = 0; q < kk; ++q) { next[q] = w[batch + q] & ((uint32_t(1) << 30) - 1); }

  // Bits 22 to 29 of each number, 32 numbers at a time. The packs work in
  // 128-bit halves; the final permutation puts the eight groups of four
  // octets back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  for (size_t i = 0; i < batch; i += 32) {
    __m256i high[4];
    for (size_t k = 0; k < 4; ++k) {
      high[k] = _mm256_srli_epi32(_mm256_slli_epi32(loadu(w + i + 8 * k), 2), 24);
    }
    const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(high[0], high[1]),
                                               _mm256_packs_epi32(high[2], high[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + i),
                        _mm256_permutevar8x32_epi32(packed, order));
  }
}

int brisal_lfib_have_avx2() { return __builtin_cpu_supports("avx2") ? 1 : 0; }

#endif
