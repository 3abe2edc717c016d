// Base64 encoding of 12-octet blocks on SSSE3: each block's octets are
// spread so that every 32-bit lane holds one three-octet group, the four
// 6-bit values of each lane are moved into bytes of their own with two
// multiplications, and a byte shuffle finds the offset that turns each
// value into its character (A-Z, a-z, 0-9, + and / are five ranges).
#include "coding_internal.h"

#ifdef BRISAL_HAVE_X86_BASE64

#include <immintrin.h>

namespace {

inline __m128i encode_block(__m128i octets) {
  // Lane i gets the octets b1 b0 b2 b1 of group i (in memory order), so
  // that each 16-bit half holds the bits of two characters.
  const __m128i spread = _mm_shuffle_epi8(
      octets, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  // Characters 0 and 2 of each group, shifted down into bytes 0 and 1; then
  // characters 1 and 3, shifted up into bytes 2 and 3 of the lane.
  const __m128i first = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0fc0fc00)),
                                        _mm_set1_epi32(0x04000040));
  const __m128i second = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003f03f0)),
                                         _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(first, second);
  // Range of each value: 0-51 become 0, 52-61 become 1-10, 62 becomes 11
  // and 63 becomes 12; then 0-25 are told apart from 26-51 as 13.
  __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
  const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
  const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm_add_epi8(values, _mm_shuffle_epi8(offsets, range));
}

}  // namespace

void brisal_base64_encode_blocks_ssse3(uint8_t *dst, size_t blocks, const uint8_t *src) {
  for (; blocks != 0; --blocks, src += 12, dst += 16) {
    const __m128i octets = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), encode_block(octets));
  }
}

#endif
