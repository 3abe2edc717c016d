// SPDX-License-Identifier: MIT
// SHA-1 of sixteen messages at once on AVX-512 (FIPS 180-4 §6.1.2): one
// 32-bit lane of each register per message. The sixteen blocks are loaded a
// block to a register and transposed, so that register t holds schedule word
// t of every message; the logic functions are single VPTERNLOGD steps and
// the rotations VPROLD.
#include "hash_internal.h"

#include <immintrin.h>

#include "sha1_lanes.h"

// GCC 12's 512-bit intrinsics start their unmasked results from a value it
// then reports as uninitialised (its bug 105593); the value never reaches a
// result.
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace {

// Four rows of four words each, within each 128-bit lane, from four pairs of
// rows: after it, lane j of out[m] holds word 4j + m of rows 0 to 3.
inline void interleave4(const __m512i *row, __m512i *out) {
  const __m512i t0 = _mm512_unpacklo_epi32(row[0], row[1]);
  const __m512i t1 = _mm512_unpackhi_epi32(row[0], row[1]);
  const __m512i t2 = _mm512_unpacklo_epi32(row[2], row[3]);
  const __m512i t3 = _mm512_unpackhi_epi32(row[2], row[3]);
  out[0] = _mm512_unpacklo_epi64(t0, t2);
  out[1] = _mm512_unpackhi_epi64(t0, t2);
  out[2] = _mm512_unpacklo_epi64(t1, t3);
  out[3] = _mm512_unpackhi_epi64(t1, t3);
}

// Transposes the 16 x 16 words of `w`: word t of row l becomes word l of
// row t.
inline void transpose(__m512i *w) {
  __m512i u[16];
  for (int group = 0; group < 4; ++group) { interleave4(w + 4 * group, u + 4 * group); }
  // Lane j of u[4g + m] is word 4j + m of rows 4g to 4g + 3: gather lane j
  // of the four groups into row 4j + m.
  for (int m = 0; m < 4; ++m) {
    const __m512i x0 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0x44);
    const __m512i x1 = _mm512_shuffle_i32x4(u[m], u[4 + m], 0xee);
    const __m512i y0 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0x44);
    const __m512i y1 = _mm512_shuffle_i32x4(u[8 + m], u[12 + m], 0xee);
    w[m] = _mm512_shuffle_i32x4(x0, y0, 0x88);
    w[4 + m] = _mm512_shuffle_i32x4(x0, y0, 0xdd);
    w[8 + m] = _mm512_shuffle_i32x4(x1, y1, 0x88);
    w[12 + m] = _mm512_shuffle_i32x4(x1, y1, 0xdd);
  }
}

// The operations of the rounds; the logic functions as truth tables of
// their three operands.
struct ops {
  template <int count>
  static __m512i rotl(__m512i x) {
    return _mm512_rol_epi32(x, count);
  }
  static __m512i add(__m512i a, __m512i b) { return _mm512_add_epi32(a, b); }
  static __m512i xor2(__m512i a, __m512i b) { return _mm512_xor_si512(a, b); }
  static __m512i set1(uint32_t x) { return _mm512_set1_epi32(int(x)); }
  static __m512i xor3(__m512i a, __m512i b, __m512i c) {
    return _mm512_ternarylogic_epi32(a, b, c, 0x96);
  }
  static __m512i choose(__m512i b, __m512i c, __m512i d) {
    return _mm512_ternarylogic_epi32(b, c, d, 0xca);
  }
  static __m512i majority(__m512i b, __m512i c, __m512i d) {
    return _mm512_ternarylogic_epi32(b, c, d, 0xe8);
  }
};

}  // namespace

void brisal_sha1_lanes_avx512(uint32_t *state, const uint8_t *const *blocks, uint32_t restart) {
  // Big-endian words: the octets of each 32-bit word reversed.
  const __m512i reverse = _mm512_set4_epi32(0x0c0d0e0f, 0x08090a0b, 0x04050607, 0x00010203);
  __m512i w[16];
  for (size_t lane = 0; lane < brisal_sha1_lanes; ++lane) {
    w[lane] = _mm512_shuffle_epi8(_mm512_loadu_si512(blocks[lane]), reverse);
  }
  transpose(w);
  const __mmask16 fresh = __mmask16(restart);
  __m512i h[5];
  for (size_t i = 0; i < 5; ++i) {
    h[i] = _mm512_mask_mov_epi32(_mm512_loadu_si512(state + brisal_sha1_lanes * i), fresh,
                                 _mm512_set1_epi32(int(brisal_sha1_initial[i])));
  }
  brisal_sha1_lanes_block<ops>(h, w);
  for (size_t i = 0; i < 5; ++i) { _mm512_storeu_si512(state + brisal_sha1_lanes * i, h[i]); }
}
