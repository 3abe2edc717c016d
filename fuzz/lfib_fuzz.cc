// The generator's stream does not depend on how it is read: the octets read
// in calls of the sizes the input names equal those of one call, and every
// batch path agrees with the portable one.
#include <brisal/lfib.h>

#include "lfib_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) { return 0; }
  uint32_t seed;
  std::memcpy(&seed, data, 4);
  data += 4;
  size -= 4;

  std::vector<size_t> calls;
  size_t total = 0;
  for (size_t i = 0; i + 1 < size && total < (size_t(1) << 16); i += 2) {
    const size_t n = size_t(data[i] | data[i + 1] << 8) % 3000;
    calls.push_back(n);
    total += n;
  }

  brisal_lfib_state state;
  brisal_knuth_lfib_init(&state, seed);
  std::vector<uint8_t> whole(total + 1), pieces(total + 1);
  brisal_knuth_lfib_random(&state, total, whole.data());
  brisal_knuth_lfib_init(&state, seed);
  size_t done = 0;
  for (size_t n : calls) {
    brisal_knuth_lfib_random(&state, n, pieces.data() + done);
    done += n;
  }
  if (whole != pieces) { std::abort(); }

  uint32_t portable[brisal_lfib_long_lag];
  brisal_lfib_start(portable, seed % ((uint32_t(1) << 30) - 2));
  std::vector<uint8_t> expected(brisal_lfib_batch_size), got(brisal_lfib_batch_size);
#if BRISAL_LFIB_X86
  uint32_t sse2[brisal_lfib_long_lag], avx2[brisal_lfib_long_lag];
  std::memcpy(sse2, portable, sizeof sse2);
  std::memcpy(avx2, portable, sizeof avx2);
  const bool have_avx2 = brisal_lfib_have_avx2() != 0;
#endif
  for (int round = 0; round < 2; ++round) {
    brisal_lfib_batch_portable(portable, expected.data());
    if (round == 0 && std::memcmp(expected.data(), whole.data(), std::min(total, expected.size())) != 0) {
      std::abort();
    }
#if BRISAL_LFIB_X86
    brisal_lfib_batch_sse2(sse2, got.data());
    if (got != expected || std::memcmp(sse2, portable, sizeof sse2) != 0) { std::abort(); }
    if (have_avx2) {
      brisal_lfib_batch_avx2(avx2, got.data());
      if (got != expected || std::memcmp(avx2, portable, sizeof avx2) != 0) { std::abort(); }
    }
#endif
  }
  return 0;
}
