// SPDX-License-Identifier: MIT
// The block functions of each hash family through a descriptor: updates of 64
// octets to 1 MiB, and a stream of one-octet updates, on the portable and
// the accelerated paths; and the digests of 256 messages of 20 to 270
// octets at once (the way listform fingerprints), on each lanes path, beside
// the same messages one after another.
#include <brisal/hash.h>

#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "hash_internal.h"

namespace {

// Makes the descriptor run one path (true) or the choice by processor
// (false); empty for MD5's one path.
using path_choice = std::function<void(bool)>;

void run_updates(benchmark::State &state, const brisal_hash &hash, path_choice use) {
  if (use) { use(true); }
  const size_t size = size_t(state.range(0));
  std::vector<uint8_t> data(size, 0x5a);
  std::vector<uint8_t> ctx(hash.context_size);
  uint8_t digest[64];
  hash.init(ctx.data());
  for (auto _ : state) {
    hash.update(ctx.data(), size, data.data());
    benchmark::DoNotOptimize(ctx.data());
  }
  hash.digest(ctx.data(), hash.digest_size, digest);
  benchmark::DoNotOptimize(digest);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  if (use) { use(false); }
}

void run_octets(benchmark::State &state, const brisal_hash &hash, path_choice use) {
  if (use) { use(true); }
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
  if (use) { use(false); }
}

// Both benchmarks for a path: `use` and `compress` null for MD5's one path.
void add_benchmarks(const std::string &name, const brisal_hash &hash, path_choice use) {
  benchmark::RegisterBenchmark(name.c_str(), run_updates, hash, use)
      ->RangeMultiplier(4)
      ->Range(64, 1 << 20);
  benchmark::RegisterBenchmark((name + "_octets").c_str(), run_octets, hash, use);
}

// Every row of a family's table that this processor runs.
template <const auto &table>
void add_family(const brisal_hash &hash) {
  for (const auto &path : table) {
    if (brisal_path_supported(path)) {
      auto function = path.function;
      add_benchmarks(std::string(hash.name) + "_" + path.name, hash, [function](bool chosen) {
        brisal_dispatch<table>::use(chosen ? function : nullptr);
      });
    }
  }
}

// 256 messages of 20 to 270 octets, 145 on average, digested at once
// (`many`) or one after another.
void run_many(benchmark::State &state, const brisal_hash &hash, path_choice use, bool many) {
  if (use) { use(true); }
  constexpr size_t count = 256;
  std::vector<uint8_t> data(count * 270, 0x5a);
  std::vector<const uint8_t *> messages;
  std::vector<size_t> lengths;
  size_t octets = 0;
  for (size_t i = 0; i < count; ++i) {
    messages.push_back(data.data() + octets);
    lengths.push_back(20 + (i * 97) % 251);
    octets += lengths.back();
  }
  std::vector<uint8_t> ctx(hash.context_size), digests(hash.digest_size * count);
  hash.init(ctx.data());
  for (auto _ : state) {
    if (many) {
      brisal_hash_digest_many(&hash, ctx.data(), count, messages.data(), lengths.data(),
                              digests.data());
    } else {
      for (size_t i = 0; i < count; ++i) {
        hash.update(ctx.data(), lengths[i], messages[i]);
        hash.digest(ctx.data(), hash.digest_size, digests.data() + hash.digest_size * i);
      }
    }
    benchmark::DoNotOptimize(digests.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(octets));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
  if (use) { use(false); }
}

template <const auto &table>
void add_many(const brisal_hash &hash) {
  benchmark::RegisterBenchmark((std::string(hash.name) + "_one_by_one").c_str(), run_many, hash,
                               path_choice{}, false);
  for (const auto &path : table) {
    if (brisal_path_supported(path)) {
      auto function = path.function;
      benchmark::RegisterBenchmark(
          (std::string(hash.name) + "_many_" + path.name).c_str(), run_many, hash,
          [function](bool chosen) { brisal_dispatch<table>::use(chosen ? function : nullptr); },
          true);
    }
  }
}

const bool registered = [] {
  add_benchmarks("md5", brisal_md5, {});
  add_family<brisal_sha1_paths>(brisal_sha1);
  add_family<brisal_sha256_paths>(brisal_sha256);
  add_family<brisal_sha512_paths>(brisal_sha512);
  add_family<brisal_keccak_paths>(brisal_sha3_256);
  add_family<brisal_blake2b_paths>(brisal_blake2b);
  add_family<brisal_blake2s_paths>(brisal_blake2s);
  add_many<brisal_sha1_lanes_paths>(brisal_sha1);
  add_many<brisal_sha256_lanes_paths>(brisal_sha256);
  return true;
}();

}  // namespace
