// SPDX-License-Identifier: MIT
// The vector operations that brisal_blake2_compress_rows runs on for
// BLAKE2s, for the files compiled with AVX2 (and, through it, AVX-512): a
// row in a 128-bit register. The rotations by whole octets are byte
// shuffles, the others two shifts.
//
// BLAKE2b has no vector path: in 256-bit rows it measured 0.85 times the
// speed of the portable code on Zen 4, whose four integer units run its
// 64-bit G functions well and whose lane-crossing permutes lengthen every
// round.
#pragma once

#include <immintrin.h>

#include <cstdint>

// In an unnamed namespace: each file compiled for its instruction set keeps
// its own copy, so the linker never hands one file's code to another.
namespace {

struct brisal_blake2s_avx2_ops {
  using vec = __m128i;
  static vec load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
  static void store(uint32_t *p, vec v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }
  static vec set(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return _mm_set_epi32(int(d), int(c), int(b), int(a));
  }
  static vec add(vec a, vec b) { return _mm_add_epi32(a, b); }
  static vec xor_(vec a, vec b) { return _mm_xor_si128(a, b); }
  template <int n>
  static vec ror(vec v) {
    if constexpr (n == 16) {
      return _mm_shuffle_epi8(v, _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13));
    } else if constexpr (n == 8) {
      return _mm_shuffle_epi8(v, _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12));
    } else {
      return _mm_or_si128(_mm_srli_epi32(v, n), _mm_slli_epi32(v, 32 - n));
    }
  }
  template <int k>
  static vec lanes(vec v) {
    return _mm_shuffle_epi32(v, k == 1 ? 0x39 : k == 2 ? 0x4e : 0x93);
  }
};

}  // namespace
