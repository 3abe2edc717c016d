// Every hash descriptor: every block function and every way of cutting the
// input into updates give the same digest, a shorter digest is its prefix,
// and the context serves a new message after digest.
#include <brisal/hash.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "hash_internal.h"

namespace {

// A descriptor and a way to make it run one of its block functions (empty:
// the hash has one path).
struct path {
  const brisal_hash *hash;
  std::function<void(bool)> use;  // true: this path; false: the choice by processor
};

template <typename Func>
path path_of(const brisal_hash &hash, void (*use)(Func *), Func *func) {
  return {&hash, [use, func](bool chosen) { use(chosen ? func : nullptr); }};
}

std::vector<path> paths() {
  std::vector<path> list = {{&brisal_md5, {}},
                            path_of(brisal_sha1, brisal_sha1_use, brisal_sha1_compress_portable),
                            path_of(brisal_sha256, brisal_sha256_use, brisal_sha256_compress_portable),
                            path_of(brisal_sha224, brisal_sha256_use, brisal_sha256_compress_portable),
                            path_of(brisal_blake2b, brisal_blake2b_use, brisal_blake2b_compress_portable),
                            path_of(brisal_blake2s, brisal_blake2s_use, brisal_blake2s_compress_portable)};
  for (const brisal_hash *hash : {&brisal_sha384, &brisal_sha512, &brisal_sha512_224, &brisal_sha512_256}) {
    list.push_back(path_of(*hash, brisal_sha512_use, brisal_sha512_compress_portable));
  }
  for (const brisal_hash *hash : {&brisal_sha3_224, &brisal_sha3_256, &brisal_sha3_384, &brisal_sha3_512}) {
    list.push_back(path_of(*hash, brisal_keccak_use, brisal_keccak_portable));
  }
#ifdef BRISAL_HAVE_X86_SHA
  if (brisal_cpu_has_sha()) {
    list.push_back(path_of(brisal_sha1, brisal_sha1_use, brisal_sha1_compress_x86));
    list.push_back(path_of(brisal_sha256, brisal_sha256_use, brisal_sha256_compress_x86));
  }
#endif
  return list;
}

void digest_once(const brisal_hash &hash, void *ctx, const uint8_t *data, size_t size,
                 uint8_t *out) {
  hash.init(ctx);
  hash.update(ctx, size, data);
  hash.digest(ctx, hash.digest_size, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::vector<path> all = paths();
  for (const path &p : all) {
    const brisal_hash &hash = *p.hash;
    std::vector<uint8_t> ctx(hash.context_size);
    uint8_t expected[64], actual[65], empty[64];

    if (p.use) { p.use(false); }  // the path chosen by processor
    digest_once(hash, ctx.data(), data, size, expected);
    digest_once(hash, ctx.data(), nullptr, 0, empty);
    if (p.use) { p.use(true); }

    digest_once(hash, ctx.data(), data, size, actual);
    if (std::memcmp(actual, expected, hash.digest_size) != 0) { std::abort(); }

    // Pieces of 1 to 129 octets, their lengths taken from the input itself,
    // with an empty update wherever the length octet says 0.
    hash.init(ctx.data());
    size_t at = 0, step = 0;
    while (at < size) {
      size_t piece = size_t(data[step++ % size]) % 130;
      if (piece == 0) {
        hash.update(ctx.data(), 0, data + at);
        piece = 1;
      }
      piece = std::min(piece, size - at);
      hash.update(ctx.data(), piece, data + at);
      at += piece;
    }
    size_t length = size % (hash.digest_size + 1);
    actual[length] = 0xa5;
    hash.digest(ctx.data(), length, actual);
    if (std::memcmp(actual, expected, length) != 0 || actual[length] != 0xa5) { std::abort(); }
    hash.digest(ctx.data(), hash.digest_size, actual);
    if (std::memcmp(actual, empty, hash.digest_size) != 0) { std::abort(); }
    if (p.use) { p.use(false); }
  }
  return 0;
}
