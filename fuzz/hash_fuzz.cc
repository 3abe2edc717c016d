// MD5, SHA-1 and SHA-256: every block function and every way of cutting the
// input into updates give the same digest, a shorter digest is its prefix,
// and the context serves a new message after digest.
#include <brisal/hash.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hash_internal.h"

namespace {

struct path {
  const brisal_hash *hash;
  void (*use)(brisal_compress_func *);
  brisal_compress_func *compress;
};

template <const auto &table>
void add_paths(std::vector<path> &list, const brisal_hash &hash) {
  for (const auto &row : table) {
    if (brisal_path_supported(row)) {
      list.push_back({&hash, brisal_dispatch<table>::use, row.function});
    }
  }
}

std::vector<path> paths() {
  std::vector<path> list = {{&brisal_md5, nullptr, nullptr}};
  add_paths<brisal_sha1_paths>(list, brisal_sha1);
  add_paths<brisal_sha256_paths>(list, brisal_sha256);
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
    uint8_t expected[32], actual[33], empty[32];

    if (p.use) { p.use(nullptr); }  // the path chosen by processor
    digest_once(hash, ctx.data(), data, size, expected);
    digest_once(hash, ctx.data(), nullptr, 0, empty);
    if (p.use) { p.use(p.compress); }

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
    if (p.use) { p.use(nullptr); }
  }
  return 0;
}
