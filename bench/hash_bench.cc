// The block functions of each hash through its descriptor: updates of 64
// octets to 1 MiB, and a stream of one-octet updates (the way listform
// fingerprints), on the portable and the accelerated paths.
#include <brisal/hash.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hash_internal.h"

namespace {

void run_updates(benchmark::State &state, const brisal_hash &hash,
                 void (*use)(brisal_compress_func *), brisal_compress_func *compress) {
  if (use) { use(compress); }
  const size_t size = size_t(state.range(0));
  std::vector<uint8_t> data(size, 0x5a);
  std::vector<uint8_t> ctx(hash.context_size);
  uint8_t digest[32];
  hash.init(ctx.data());
  for (auto _ : state) {
    hash.update(ctx.data(), size, data.data());
    benchmark::DoNotOptimize(ctx.data());
  }
  hash.digest(ctx.data(), hash.digest_size, digest);
  benchmark::DoNotOptimize(digest);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  if (use) { use(nullptr); }
}

void run_octets(benchmark::State &state, const brisal_hash &hash,
                void (*use)(brisal_compress_func *), brisal_compress_func *compress) {
  if (use) { use(compress); }
  const size_t size = 16384;
  std::vector<uint8_t> data(size, 0x5a);
  std::vector<uint8_t> ctx(hash.context_size);
  hash.init(ctx.data());
  // Through the descriptor's pointer, as callers of the library do.
  void (*update)(void *, size_t, const uint8_t *) = hash.update;
  benchmark::DoNotOptimize(update);
  for (auto _ : state) {
    for (size_t i = 0; i < size; ++i) { update(ctx.data(), 1, data.data() + i); }
    benchmark::DoNotOptimize(ctx.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  if (use) { use(nullptr); }
}

// Both benchmarks for a path: `use` and `compress` null for MD5's one path.
void add_benchmarks(const std::string &name, const brisal_hash &hash,
                    void (*use)(brisal_compress_func *), brisal_compress_func *compress) {
  benchmark::RegisterBenchmark(name.c_str(), run_updates, hash, use, compress)
      ->RangeMultiplier(4)
      ->Range(64, 1 << 20);
  benchmark::RegisterBenchmark((name + "_octets").c_str(), run_octets, hash, use, compress);
}

// Every row of a family's table that this processor runs.
template <const auto &table>
void add_family(const brisal_hash &hash) {
  for (const auto &path : table) {
    if (brisal_path_supported(path)) {
      add_benchmarks(std::string(hash.name) + "_" + path.name, hash, brisal_dispatch<table>::use,
                     path.function);
    }
  }
}

const bool registered = [] {
  add_benchmarks("md5", brisal_md5, nullptr, nullptr);
  add_family<brisal_sha1_paths>(brisal_sha1);
  add_family<brisal_sha256_paths>(brisal_sha256);
  return true;
}();

}  // namespace
