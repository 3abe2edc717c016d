// The block functions of each hash through its descriptor: updates of 64
// octets to 1 MiB, and a stream of one-octet updates (the way listform
// fingerprints), on the portable and the accelerated paths.
#include <brisal/hash.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "hash_internal.h"

namespace {

// Makes the hash run `compress` (null: as the processor chooses); false,
// with the benchmark skipped, when that path needs what this processor lacks.
bool select_path(benchmark::State &state, void (*use)(brisal_compress_func *),
                 brisal_compress_func *compress) {
#ifdef BRISAL_HAVE_X86_SHA
  if ((compress == brisal_sha1_compress_x86 || compress == brisal_sha256_compress_x86) &&
      !brisal_cpu_has_sha()) {
    state.SkipWithError("no SHA extensions");
    return false;
  }
#endif
  if (use) { use(compress); }
  return true;
}

void run_updates(benchmark::State &state, const brisal_hash &hash,
                 void (*use)(brisal_compress_func *), brisal_compress_func *compress) {
  if (!select_path(state, use, compress)) { return; }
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
  if (!select_path(state, use, compress)) { return; }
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

void md5(benchmark::State &state) { run_updates(state, brisal_md5, nullptr, nullptr); }
void sha1_portable(benchmark::State &state) {
  run_updates(state, brisal_sha1, brisal_sha1_use, brisal_sha1_compress_portable);
}
void sha256_portable(benchmark::State &state) {
  run_updates(state, brisal_sha256, brisal_sha256_use, brisal_sha256_compress_portable);
}
void md5_octets(benchmark::State &state) { run_octets(state, brisal_md5, nullptr, nullptr); }
void sha1_portable_octets(benchmark::State &state) {
  run_octets(state, brisal_sha1, brisal_sha1_use, brisal_sha1_compress_portable);
}
void sha256_portable_octets(benchmark::State &state) {
  run_octets(state, brisal_sha256, brisal_sha256_use, brisal_sha256_compress_portable);
}

BENCHMARK(md5)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(sha1_portable)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(sha256_portable)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(md5_octets);
BENCHMARK(sha1_portable_octets);
BENCHMARK(sha256_portable_octets);

#ifdef BRISAL_HAVE_X86_SHA
void sha1_x86(benchmark::State &state) {
  run_updates(state, brisal_sha1, brisal_sha1_use, brisal_sha1_compress_x86);
}
void sha256_x86(benchmark::State &state) {
  run_updates(state, brisal_sha256, brisal_sha256_use, brisal_sha256_compress_x86);
}
void sha1_x86_octets(benchmark::State &state) {
  run_octets(state, brisal_sha1, brisal_sha1_use, brisal_sha1_compress_x86);
}
void sha256_x86_octets(benchmark::State &state) {
  run_octets(state, brisal_sha256, brisal_sha256_use, brisal_sha256_compress_x86);
}
BENCHMARK(sha1_x86)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(sha256_x86)->RangeMultiplier(4)->Range(64, 1 << 20);
BENCHMARK(sha1_x86_octets);
BENCHMARK(sha256_x86_octets);
#endif

}  // namespace
