// SPDX-License-Identifier: MIT
// SHA-1 of sixteen messages at once on AVX2 (FIPS 180-4 §6.1.2): two
// groups of eight, one 32-bit lane of each register per message. Each
// group's blocks are loaded half a block to a register and transposed, so
// that register t holds schedule word t of the group's messages.
#include "hash_internal.h"

#include <immintrin.h>

#include "sha1_lanes.h"

namespace {

// The operations of the rounds. A rotation is two shifts; Ch and Maj take
// three operations each.
struct ops {
  template <int count>
  static __m256i rotl(__m256i x) {
    return _mm256_or_si256(_mm256_slli_epi32(x, count), _mm256_srli_epi32(x, 32 - count));
  }
  static __m256i add(__m256i a, __m256i b) { return _mm256_add_epi32(a, b); }
  static __m256i set1(uint32_t x) { return _mm256_set1_epi32(int(x)); }
  static __m256i xor2(__m256i a, __m256i b) { return _mm256_xor_si256(a, b); }
  static __m256i xor3(__m256i a, __m256i b, __m256i c) { return xor2(xor2(a, b), c); }
  // b ? c : d, as ((c ^ d) & b) ^ d.
  static __m256i choose(__m256i b, __m256i c, __m256i d) {
    return xor2(_mm256_and_si256(xor2(c, d), b), d);
  }
  // (b & c) | ((b | c) & d).
  static __m256i majority(__m256i b, __m256i c, __m256i d) {
    return _mm256_or_si256(_mm256_and_si256(b, c), _mm256_and_si256(_mm256_or_si256(b, c), d));
  }
};

// Transposes the 8 x 8 words of `row`: word t of row l becomes word l of
// out[t].
inline void transpose8(const __m256i *row, __m256i *out) {
  __m256i t[8], u[8];
  for (int pair = 0; pair < 4; ++pair) {
    t[2 * pair] = _mm256_unpacklo_epi32(row[2 * pair], row[2 * pair + 1]);
    t[2 * pair + 1] = _mm256_unpackhi_epi32(row[2 * pair], row[2 * pair + 1]);
  }
  for (int group = 0; group < 2; ++group) {
    const __m256i *g = t + 4 * group;
    u[4 * group] = _mm256_unpacklo_epi64(g[0], g[2]);
    u[4 * group + 1] = _mm256_unpackhi_epi64(g[0], g[2]);
    u[4 * group + 2] = _mm256_unpacklo_epi64(g[1], g[3]);
    u[4 * group + 3] = _mm256_unpackhi_epi64(g[1], g[3]);
  }
  // Lane j of u[4g + m] is word 4j + m of rows 4g to 4g + 3.
  for (int m = 0; m < 4; ++m) {
    out[m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x20);
    out[4 + m] = _mm256_permute2x128_si256(u[m], u[4 + m], 0x31);
  }
}

}  // namespace

void brisal_sha1_lanes_avx2(uint32_t *state, const uint8_t *const *blocks, uint32_t restart) {
  // Big-endian words: the octets of each 32-bit word reversed.
  const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3,
                                           2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  // Lane l of the group takes bit l of its part of `restart`.
  const __m256i bits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  for (size_t group = 0; group < brisal_sha1_lanes; group += 8) {
    __m256i low[8], high[8], w[16];
    for (size_t lane = 0; lane < 8; ++lane) {
      const uint8_t *block = blocks[group + lane];
      low[lane] = _mm256_shuffle_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block)), reverse);
      high[lane] = _mm256_shuffle_epi8(
          _mm256_loadu_si256(reinterpret_cast<const __m256i *>(block + 32)), reverse);
    }
    transpose8(low, w);
    transpose8(high, w + 8);
    const __m256i fresh = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set1_epi32(int(restart >> group)), bits), bits);
    __m256i h[5];
    for (size_t i = 0; i < 5; ++i) {
      const __m256i *at = reinterpret_cast<const __m256i *>(state + brisal_sha1_lanes * i + group);
      h[i] = _mm256_blendv_epi8(_mm256_loadu_si256(at),
                                _mm256_set1_epi32(int(brisal_sha1_initial[i])), fresh);
    }
    brisal_sha1_lanes_block<ops>(h, w);
    for (size_t i = 0; i < 5; ++i) {
      _mm256_storeu_si256(reinterpret_cast<__m256i *>(state + brisal_sha1_lanes * i + group), h[i]);
    }
  }
}
