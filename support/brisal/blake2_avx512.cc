// SPDX-License-Identifier: MIT
// The BLAKE2s compression on AVX-512VL: the AVX2 rows, with every rotation
// one vprord.
#include "hash_internal.h"

#if BRISAL_X86

#include "blake2_rounds.h"
#include "blake2_vector_ops.h"

namespace {

struct blake2s_ops : brisal_blake2s_avx2_ops {
  template <int n>
  static vec ror(vec v) { return _mm_ror_epi32(v, n); }
};

}  // namespace

void brisal_blake2s_compress_avx512(uint32_t *h, uint32_t *t, size_t blocks, const uint8_t *data,
                                    uint32_t increment, bool last) {
  brisal_blake2_compress_rows<blake2s_ops>(h, t, blocks, data, increment, last);
}

#endif
