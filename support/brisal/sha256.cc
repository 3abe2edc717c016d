// SHA-256 (FIPS 180-4 §6.2), with the block function chosen by processor.
#include <brisal/hash.h>

#include <bit>
#include <cassert>

#include "hash_internal.h"

namespace {

// The block function in use.
constexpr brisal_compress_func *compress = brisal_sha256_dispatch::call;

}  // namespace

void brisal_sha256_compress_portable(uint32_t *state, size_t blocks, const uint8_t *data) {
  // §4.1.2: the four sigma functions.
  auto big_sigma0 = [](uint32_t x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); };
  auto big_sigma1 = [](uint32_t x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); };
  auto sigma0 = [](uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); };
  auto sigma1 = [](uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); };
  uint32_t h[8];
  for (size_t i = 0; i < 8; ++i) { h[i] = state[i]; }
  for (; blocks != 0; --blocks, data += 64) {
    // §6.2.2: the schedule, kept as a ring of the last 16 words.
    uint32_t w[16];
    for (size_t t = 0; t < 16; ++t) { w[t] = brisal_load32<std::endian::big>(data + 4 * t); }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    // Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's b ^ c is the
    // previous round's a ^ b.
    uint32_t b_xor_c = b ^ c;
#pragma GCC unroll 64
    for (size_t t = 0; t < 64; ++t) {
      uint32_t wt;
      if (t < 16) {
        wt = w[t];
      } else {
        wt = sigma1(w[(t - 2) & 15]) + w[(t - 7) & 15] + sigma0(w[(t - 15) & 15]) + w[t & 15];
        w[t & 15] = wt;
      }
      // Ch and Maj of §4.1.2, each in fewer operations.
      uint32_t t1 = hh + big_sigma1(e) + (((f ^ g) & e) ^ g) + brisal_sha256_k[t] + wt;
      uint32_t a_xor_b = a ^ b;
      uint32_t t2 = big_sigma0(a) + (b ^ (a_xor_b & b_xor_c));
      b_xor_c = a_xor_b;
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
  for (size_t i = 0; i < 8; ++i) { state[i] = h[i]; }
}

void brisal_sha256_init(brisal_sha256_ctx *ctx) {
  // §5.3.3: the initial hash value.
  ctx->state[0] = 0x6a09e667;
  ctx->state[1] = 0xbb67ae85;
  ctx->state[2] = 0x3c6ef372;
  ctx->state[3] = 0xa54ff53a;
  ctx->state[4] = 0x510e527f;
  ctx->state[5] = 0x9b05688c;
  ctx->state[6] = 0x1f83d9ab;
  ctx->state[7] = 0x5be0cd19;
  ctx->length = 0;
}

void brisal_sha256_update(brisal_sha256_ctx *ctx, size_t length, const uint8_t *data) {
  brisal_hash_absorb(ctx, length, data, compress);
}

void brisal_sha256_digest(brisal_sha256_ctx *ctx, size_t length, uint8_t *dst) {
  assert(length <= BRISAL_SHA256_DIGEST_SIZE);
  brisal_hash_pad<std::endian::big>(ctx, compress);
  brisal_hash_output<std::endian::big, 8>(ctx->state, length, dst);
  brisal_sha256_init(ctx);
}

const brisal_hash brisal_sha256 = {
    "sha256",
    sizeof(brisal_sha256_ctx),
    BRISAL_SHA256_DIGEST_SIZE,
    BRISAL_HASH_BLOCK_SIZE,
    [](void *ctx) { brisal_sha256_init(static_cast<brisal_sha256_ctx *>(ctx)); },
    [](void *ctx, size_t length, const uint8_t *data) {
      brisal_sha256_update(static_cast<brisal_sha256_ctx *>(ctx), length, data);
    },
    [](void *ctx, size_t length, uint8_t *dst) {
      brisal_sha256_digest(static_cast<brisal_sha256_ctx *>(ctx), length, dst);
    },
};
