// SPDX-License-Identifier: MIT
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

  // Every batch path the processor runs, from the same state, for two
  // batches: the first one's octets start the stream above.
  uint32_t start[BRISAL_LFIB_LONG_LAG];
  brisal_lfib_start(start, seed % ((uint32_t(1) << 30) - 2));
  std::vector<uint8_t> expected(2 * BRISAL_LFIB_BATCH_SIZE), got(expected.size());
  uint32_t expected_next[BRISAL_LFIB_LONG_LAG];
  for (const auto &path : brisal_lfib_paths) {
    if (!brisal_path_supported(path)) { continue; }
    uint32_t next[BRISAL_LFIB_LONG_LAG];
    std::memcpy(next, start, sizeof next);
    path.function(next, got.data());
    path.function(next, got.data() + BRISAL_LFIB_BATCH_SIZE);
    if (&path == &brisal_lfib_paths[0]) {
      expected = got;
      std::memcpy(expected_next, next, sizeof next);
      if (std::memcmp(expected.data(), whole.data(), std::min(total, expected.size())) != 0) {
        std::abort();
      }
    } else if (got != expected || std::memcmp(next, expected_next, sizeof next) != 0) {
      std::abort();
    }
  }
  return 0;
}
