// SPDX-License-Identifier: MIT
// SHA-512's block function with the message schedule (FIPS 180-4 §6.4.2
// step 1) computed on AVX2 for two blocks at once: each 256-bit register
// holds two consecutive schedule words of one block in its low half and of
// the next block in its high half, and the schedule of the next two blocks
// is spread over the rounds of the two before them. The rounds run on the
// integer units from W[t] + K[t] kept on the stack, rotating with BMI2's
// rorx, which leaves its source intact (the avx2 files are compiled for
// BMI2 too).
#include "hash_internal.h"

#if BRISAL_X86

#include <immintrin.h>

#include <utility>

#include "sha2_rounds.h"

namespace {

inline __m256i rotr(__m256i x, int n) {
  return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}

// §4.1.3: σ0 and σ1 on four words at once; rotating by 8 is a byte shuffle.
inline __m256i sigma0(__m256i x) {
  const __m256i by8 = _mm256_setr_epi8(1, 2, 3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8, 1, 2,
                                       3, 4, 5, 6, 7, 0, 9, 10, 11, 12, 13, 14, 15, 8);
  return _mm256_xor_si256(_mm256_xor_si256(rotr(x, 1), _mm256_shuffle_epi8(x, by8)),
                          _mm256_srli_epi64(x, 7));
}

inline __m256i sigma1(__m256i x) {
  return _mm256_xor_si256(_mm256_xor_si256(rotr(x, 19), rotr(x, 61)), _mm256_srli_epi64(x, 6));
}

// The big-endian words of 16 octets of each of the two blocks.
inline __m256i load_pair(const uint8_t *first, const uint8_t *second) {
  const __m256i swap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                        5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  __m256i words = _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(first))),
      _mm_loadu_si128(reinterpret_cast<const __m128i *>(second)), 1);
  return _mm256_shuffle_epi8(words, swap);
}

// The schedule of two blocks, computed a step at a time so that its vector
// work can be spread over the rounds of the two blocks before them. Step j
// writes W[t] + K[t] for t = 2j and 2j + 1 into wk[0][t] and wk[1][t]; the
// first eight steps load the blocks. Step numbers are template arguments,
// so every register and every offset is fixed at compile time.
class schedule {
 public:
  static constexpr size_t steps = 40;

  schedule(const uint8_t *first, const uint8_t *second, uint64_t (*wk)[80]) {
    [&]<size_t... j>(std::index_sequence<j...>) __attribute__((always_inline)) {
      (keep<j>(load_pair(first + 16 * j, second + 16 * j), wk), ...);
    }(std::make_index_sequence<8>{});
  }

  // W[t] = σ1(W[t-2]) + W[t-7] + σ0(W[t-15]) + W[t-16] for t = 2j, 2j+1.
  template <size_t j>
  void step(uint64_t (*wk)[80]) {
    static_assert(j >= 8 && j < steps);
    __m256i w16 = w_[j % 8], w14 = w_[(j + 1) % 8], w8 = w_[(j + 4) % 8], w6 = w_[(j + 5) % 8],
            w2 = w_[(j + 7) % 8];
    __m256i w15 = _mm256_alignr_epi8(w14, w16, 8), w7 = _mm256_alignr_epi8(w6, w8, 8);
    keep<j>(_mm256_add_epi64(_mm256_add_epi64(w16, sigma0(w15)), _mm256_add_epi64(w7, sigma1(w2))),
            wk);
  }

  // Steps `from` to the last.
  template <size_t from>
  void finish(uint64_t (*wk)[80]) {
    [&]<size_t... j>(std::index_sequence<j...>) __attribute__((always_inline)) {
      (step<from + j>(wk), ...);
    }(std::make_index_sequence<steps - from>{});
  }

 private:
  // w_[j % 8] holds W[2j] and W[2j + 1] of each block.
  template <size_t j>
  void keep(__m256i words, uint64_t (*wk)[80]) {
    w_[j % 8] = words;
    __m256i k = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i *>(brisal_sha512_k + 2 * j)));
    __m256i sum = _mm256_add_epi64(words, k);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(wk[0] + 2 * j), _mm256_castsi256_si128(sum));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(wk[1] + 2 * j), _mm256_extracti128_si256(sum, 1));
  }

  __m256i w_[8];
};

// One block's rounds from its W + K, running a step of `ahead` (which
// writes to `next`) every fifth round from step `first`: sixteen steps per
// block. The pointers are captured by value, so that the schedule's stores
// cannot be taken to change them.
template <size_t first>
inline void block_rounds(uint64_t *state, const uint64_t *wk, schedule &ahead,
                         uint64_t (*next)[80]) {
  brisal_sha2_rounds(state, [wk, next, &ahead](auto t) __attribute__((always_inline)) {
    constexpr size_t round = decltype(t)::value;
    if constexpr (round % 5 == 4) { ahead.step<first + round / 5>(next); }
    return wk[round];
  });
}

}  // namespace

void brisal_sha512_compress_avx2(uint64_t *state, size_t blocks, const uint8_t *data) {
  if (blocks == 0) { return; }
  // Two buffers of W + K for two blocks each: the rounds read one while the
  // schedule of the next two blocks fills the other. A last single block
  // is scheduled twice and run once.
  alignas(32) uint64_t wk[2][2][80];
  size_t run = blocks >= 2 ? 2 : 1;
  schedule(data, data + 128 * (run - 1), wk[0]).finish<8>(wk[0]);
  for (size_t buffer = 0; blocks != 0; buffer ^= 1) {
    const uint8_t *next = data + 128 * run;
    size_t next_run = blocks - run >= 2 ? 2 : blocks - run;
    // Without a next block, `ahead` schedules this run's first block again
    // (never reading past the data) and its result goes unused.
    const uint8_t *source = next_run != 0 ? next : data;
    schedule ahead(source, source + 128 * (next_run == 2 ? 1 : 0), wk[buffer ^ 1]);
    block_rounds<8>(state, wk[buffer][0], ahead, wk[buffer ^ 1]);
    if (run == 2) {
      block_rounds<24>(state, wk[buffer][1], ahead, wk[buffer ^ 1]);
    } else {
      ahead.finish<24>(wk[buffer ^ 1]);
    }
    blocks -= run;
    data = next;
    run = next_run;
  }
}

#endif
