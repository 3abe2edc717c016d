// SPDX-License-Identifier: MIT
// SHA-512, SHA-384, SHA-512/224 and SHA-512/256 (FIPS 180-4 §6.4-6.7), with
// the block function chosen by processor.
#include <brisal/hash.h>

#include <bit>
#include <cassert>

#include "hash_internal.h"

namespace {

// The block function in use.
constexpr brisal_compress64_func *compress = brisal_sha512_dispatch::call;

// §4.2.3: the SHA-512 round constants.
constexpr uint64_t k[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// §5.3.4-5.3.6: the initial hash values. Those of SHA-512/t come from the
// IV generation function of §5.3.6 applied to "SHA-512/224" and "SHA-512/256".
constexpr uint64_t initial_512[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                     0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                     0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
constexpr uint64_t initial_384[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                     0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                     0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
constexpr uint64_t initial_512_224[8] = {0x8c3d37c819544da2, 0x73e1996689dcd4d6,
                                         0x1dfab7ae32ff9c82, 0x679dd514582f9fcf,
                                         0x0f6d2b697bd44da8, 0x77e36f7304c48942,
                                         0x3f9d85a86a1d36c8, 0x1112e6ad91d692a1};
constexpr uint64_t initial_512_256[8] = {0x22312194fc2bf72c, 0x9f555fa3c84c64c2,
                                         0x2393b86b6f53b151, 0x963877195940eabd,
                                         0x96283ee2a88effe3, 0xbe5e1e2553863992,
                                         0x2b0199fc2c85b8aa, 0x0eb72ddc81c52ca2};

void start(brisal_sha512_ctx *ctx, const uint64_t *initial) {
  for (size_t i = 0; i < 8; ++i) { ctx->state[i] = initial[i]; }
  ctx->length = 0;
}

void finish(brisal_sha512_ctx *ctx, size_t length, uint8_t *dst, size_t digest_size,
            const uint64_t *initial) {
  assert(length <= digest_size);
  brisal_hash_pad<std::endian::big>(ctx, compress);
  brisal_hash_output<std::endian::big, 8>(ctx->state, length, dst);
  start(ctx, initial);
}

}  // namespace

void brisal_sha512_compress_portable(uint64_t *state, size_t blocks, const uint8_t *data) {
  // §4.1.3: the four sigma functions.
  auto big_sigma0 = [](uint64_t x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); };
  auto big_sigma1 = [](uint64_t x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); };
  auto sigma0 = [](uint64_t x) { return std::rotr(x, 1) ^ std::rotr(x, 8) ^ (x >> 7); };
  auto sigma1 = [](uint64_t x) { return std::rotr(x, 19) ^ std::rotr(x, 61) ^ (x >> 6); };
  uint64_t h[8];
  for (size_t i = 0; i < 8; ++i) { h[i] = state[i]; }
  for (; blocks != 0; --blocks, data += 128) {
    // §6.4.2: the schedule, kept as a ring of the last 16 words.
    uint64_t w[16];
    for (size_t t = 0; t < 16; ++t) { w[t] = brisal_load64<std::endian::big>(data + 8 * t); }
    uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    // Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's b ^ c is the
    // previous round's a ^ b.
    uint64_t b_xor_c = b ^ c;
#pragma GCC unroll 80
    for (size_t t = 0; t < 80; ++t) {
      uint64_t wt;
      if (t < 16) {
        wt = w[t];
      } else {
        wt = sigma1(w[(t - 2) & 15]) + w[(t - 7) & 15] + sigma0(w[(t - 15) & 15]) + w[t & 15];
        w[t & 15] = wt;
      }
      uint64_t t1 = hh + big_sigma1(e) + (((f ^ g) & e) ^ g) + k[t] + wt;
      uint64_t a_xor_b = a ^ b;
      uint64_t t2 = big_sigma0(a) + (b ^ (a_xor_b & b_xor_c));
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

void brisal_sha512_init(brisal_sha512_ctx *ctx) { start(ctx, initial_512); }
void brisal_sha384_init(brisal_sha384_ctx *ctx) { start(ctx, initial_384); }
void brisal_sha512_224_init(brisal_sha512_224_ctx *ctx) { start(ctx, initial_512_224); }
void brisal_sha512_256_init(brisal_sha512_256_ctx *ctx) { start(ctx, initial_512_256); }

void brisal_sha512_update(brisal_sha512_ctx *ctx, size_t length, const uint8_t *data) {
  brisal_hash_absorb(ctx, length, data, compress);
}
void brisal_sha384_update(brisal_sha384_ctx *ctx, size_t length, const uint8_t *data) {
  brisal_hash_absorb(ctx, length, data, compress);
}
void brisal_sha512_224_update(brisal_sha512_224_ctx *ctx, size_t length, const uint8_t *data) {
  brisal_hash_absorb(ctx, length, data, compress);
}
void brisal_sha512_256_update(brisal_sha512_256_ctx *ctx, size_t length, const uint8_t *data) {
  brisal_hash_absorb(ctx, length, data, compress);
}

void brisal_sha512_digest(brisal_sha512_ctx *ctx, size_t length, uint8_t *dst) {
  finish(ctx, length, dst, BRISAL_SHA512_DIGEST_SIZE, initial_512);
}
void brisal_sha384_digest(brisal_sha384_ctx *ctx, size_t length, uint8_t *dst) {
  finish(ctx, length, dst, BRISAL_SHA384_DIGEST_SIZE, initial_384);
}
void brisal_sha512_224_digest(brisal_sha512_224_ctx *ctx, size_t length, uint8_t *dst) {
  finish(ctx, length, dst, BRISAL_SHA512_224_DIGEST_SIZE, initial_512_224);
}
void brisal_sha512_256_digest(brisal_sha512_256_ctx *ctx, size_t length, uint8_t *dst) {
  finish(ctx, length, dst, BRISAL_SHA512_256_DIGEST_SIZE, initial_512_256);
}

const brisal_hash brisal_sha384 =
    brisal_hash_descriptor<brisal_sha512_ctx, brisal_sha384_init, brisal_sha384_update,
                           brisal_sha384_digest>("sha384", BRISAL_SHA384_DIGEST_SIZE,
                                                 BRISAL_SHA512_BLOCK_SIZE);
const brisal_hash brisal_sha512 =
    brisal_hash_descriptor<brisal_sha512_ctx, brisal_sha512_init, brisal_sha512_update,
                           brisal_sha512_digest>("sha512", BRISAL_SHA512_DIGEST_SIZE,
                                                 BRISAL_SHA512_BLOCK_SIZE);
const brisal_hash brisal_sha512_224 =
    brisal_hash_descriptor<brisal_sha512_ctx, brisal_sha512_224_init, brisal_sha512_224_update,
                           brisal_sha512_224_digest>("sha512-224", BRISAL_SHA512_224_DIGEST_SIZE,
                                                     BRISAL_SHA512_BLOCK_SIZE);
const brisal_hash brisal_sha512_256 =
    brisal_hash_descriptor<brisal_sha512_ctx, brisal_sha512_256_init, brisal_sha512_256_update,
                           brisal_sha512_256_digest>("sha512-256", BRISAL_SHA512_256_DIGEST_SIZE,
                                                     BRISAL_SHA512_BLOCK_SIZE);
