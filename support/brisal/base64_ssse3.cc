// SPDX-License-Identifier: MIT
// Base64 blocks on SSSE3.
// Encoding, 12 octets at a time: each block's octets are spread so that
// every 32-bit lane holds one three-octet group, the four 6-bit values of
// each lane are moved into bytes of their own with two multiplications, and
// a byte shuffle finds the offset that turns each value into its character
// (A-Z, a-z, 0-9, + and / are five ranges).
// Decoding, 16 characters at a time: two byte shuffles indexed by the low
// and the high four bits of each character give bit masks whose
// intersection is empty exactly for the 64 characters of the alphabet; a
// third, indexed by the high bits (and telling '/' from '+'), gives the
// offset from character to value; two multiply-adds join the values of each
// group into 24 bits, and a last shuffle puts the octets in order.
#include "coding_internal.h"

#include <immintrin.h>

#include <cstring>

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

// Decodes the 16 characters of `chars` into the 12 octets of *octets, low
// bytes first; returns false, leaving *octets alone, when one of them is no
// character of the alphabet.
inline bool decode_block(__m128i chars, __m128i *octets) {
  const __m128i low_nibbles = _mm_and_si128(chars, _mm_set1_epi8(0x0f));
  const __m128i high_nibbles = _mm_and_si128(_mm_srli_epi32(chars, 4), _mm_set1_epi8(0x0f));
  const __m128i low_masks = _mm_shuffle_epi8(
      _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1a,
                    0x1b, 0x1b, 0x1b, 0x1a),
      low_nibbles);
  const __m128i high_masks = _mm_shuffle_epi8(
      _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                    0x10, 0x10, 0x10, 0x10),
      high_nibbles);
  const __m128i refused = _mm_and_si128(low_masks, high_masks);
  if (_mm_movemask_epi8(_mm_cmpgt_epi8(refused, _mm_setzero_si128())) != 0) { return false; }
  // '/' shares its high bits with '+' and takes the offset before theirs.
  const __m128i slashes = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
  const __m128i offsets = _mm_shuffle_epi8(
      _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0),
      _mm_add_epi8(slashes, high_nibbles));
  const __m128i values = _mm_add_epi8(chars, offsets);
  // a b c d of a group: (a << 6 | b) and (c << 6 | d) in 16 bits each,
  // then both in the low 24 bits of the lane.
  const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
  const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
  *octets = _mm_shuffle_epi8(groups,
                             _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  return true;
}

}  // namespace

size_t brisal_base64_decode_blocks_ssse3(uint8_t *dst, size_t blocks, const uint8_t *src) {
  size_t done = 0;
  for (; done < blocks; ++done, src += 16, dst += 12) {
    __m128i octets;
    if (!decode_block(_mm_loadu_si128(reinterpret_cast<const __m128i *>(src)), &octets)) {
      break;
    }
    // Exactly 12 octets: the characters after the block may share the
    // storage.
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), octets);
    const auto last = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(octets, 8)));
    std::memcpy(dst + 8, &last, 4);
  }
  return done;
}

void brisal_base64_encode_blocks_ssse3(uint8_t *dst, size_t blocks, const uint8_t *src) {
  for (; blocks != 0; --blocks, src += 12, dst += 16) {
    // Exactly the block's 12 octets: eight, then four.
    uint32_t last;
    std::memcpy(&last, src + 8, 4);
    const __m128i octets =
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(src)),
                           _mm_cvtsi32_si128(static_cast<int>(last)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), encode_block(octets));
  }
}
