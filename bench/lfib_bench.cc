// SPDX-License-Identifier: MIT
// The generator: each batch path alone, and the stream read in calls of 64
// octets to 1 MiB (randbytes reads 500 at a time).
#include <brisal/lfib.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "lfib_internal.h"

namespace {

void run_batch(benchmark::State &state, brisal_lfib_batch_func *batch) {
  brisal_lfib_state seeded;
  brisal_knuth_lfib_init(&seeded, 310952);
  uint8_t octets[BRISAL_LFIB_BATCH_SIZE];
  for (auto _ : state) {
    batch(seeded.next, octets);
    benchmark::DoNotOptimize(octets);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(BRISAL_LFIB_BATCH_SIZE));
}

// Every batch path that this processor runs.
const bool registered = [] {
  for (const auto &path : brisal_lfib_paths) {
    if (brisal_path_supported(path)) {
      benchmark::RegisterBenchmark((std::string("BM_batch_") + path.name).c_str(), run_batch,
                                   path.function);
    }
  }
  return true;
}();

void BM_random(benchmark::State &state) {
  const size_t size = size_t(state.range(0));
  brisal_lfib_state generator;
  brisal_knuth_lfib_init(&generator, 310952);
  std::vector<uint8_t> octets(size);
  for (auto _ : state) {
    brisal_knuth_lfib_random(&generator, size, octets.data());
    benchmark::DoNotOptimize(octets.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_random)->Arg(64)->Arg(500)->Arg(4096)->Arg(65536)->Arg(1 << 20);

}  // namespace
