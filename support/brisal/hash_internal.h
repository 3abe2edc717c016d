// The block functions behind the hash descriptors, the processor probe that
// chooses between them, and the buffering the three hashes share. Tests and
// benchmarks call each block function directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <brisal/hash.h>

// A block function: runs `blocks` consecutive 64-octet blocks at `data`
// through the compression function, updating `state` in place.
using brisal_compress_func = void(uint32_t *state, size_t blocks, const uint8_t *data);

brisal_compress_func brisal_md5_compress;
brisal_compress_func brisal_sha1_compress_portable;
brisal_compress_func brisal_sha256_compress_portable;
// These need the SHA extensions with SSSE3 and SSE4.1: call them only when
// brisal_cpu_has_sha returns 1. On other processors they are absent.
#if defined(__x86_64__) || defined(__i386__)
#define BRISAL_HAVE_X86_SHA 1
brisal_compress_func brisal_sha1_compress_x86;
brisal_compress_func brisal_sha256_compress_x86;
#endif

// brisal_cpu_has_sha returns 1 when the processor runs the x86 SHA
// extensions (CPUID leaf 7 EBX bit 29) together with SSSE3 and SSE4.1
// (leaf 1 ECX bits 9 and 19), else 0. It asks CPUID on every call.
int brisal_cpu_has_sha();

// brisal_sha1_use and brisal_sha256_use make update and digest run the given
// block function from now on; null returns to the choice by processor,
// which is otherwise made once, on the first block. For tests and benchmarks.
void brisal_sha1_use(brisal_compress_func *compress);
void brisal_sha256_use(brisal_compress_func *compress);

// brisal_hash_descriptor makes the descriptor of a hash from its direct
// functions on its context type.
template <typename Ctx, void (*init)(Ctx *), void (*update)(Ctx *, size_t, const uint8_t *),
          void (*digest)(Ctx *, size_t, uint8_t *)>
constexpr brisal_hash brisal_hash_descriptor(const char *name, size_t digest_size,
                                             size_t block_size) {
  return {
      name,
      sizeof(Ctx),
      digest_size,
      block_size,
      [](void *ctx) { init(static_cast<Ctx *>(ctx)); },
      [](void *ctx, size_t length, const uint8_t *data) {
        update(static_cast<Ctx *>(ctx), length, data);
      },
      [](void *ctx, size_t length, uint8_t *dst) { digest(static_cast<Ctx *>(ctx), length, dst); },
  };
}

// The SHA-512 family's block function: `blocks` consecutive 128-octet
// blocks, 64-bit state words.
using brisal_compress64_func = void(uint64_t *state, size_t blocks, const uint8_t *data);
brisal_compress64_func brisal_sha512_compress_portable;
void brisal_sha512_use(brisal_compress64_func *compress);

// Keccak-f[1600] absorbing `blocks` consecutive blocks of `rate` octets (a
// multiple of 8) into the 25 lanes, each block XORed in and then permuted.
// With `data` null it permutes `blocks` times and absorbs nothing.
using brisal_keccak_func = void(uint64_t *state, size_t rate, size_t blocks, const uint8_t *data);
brisal_keccak_func brisal_keccak_portable;
void brisal_keccak_use(brisal_keccak_func *absorb);

// The BLAKE2 compression functions over `blocks` consecutive blocks: before
// each, the counter `t` (two words, low first) grows by `increment`; `last`
// marks the final block (then `blocks` is 1).
using brisal_blake2b_func = void(uint64_t *h, uint64_t *t, size_t blocks, const uint8_t *data,
                                 uint64_t increment, bool last);
using brisal_blake2s_func = void(uint32_t *h, uint32_t *t, size_t blocks, const uint8_t *data,
                                 uint32_t increment, bool last);
brisal_blake2b_func brisal_blake2b_compress_portable;
brisal_blake2s_func brisal_blake2s_compress_portable;
void brisal_blake2b_use(brisal_blake2b_func *compress);
void brisal_blake2s_use(brisal_blake2s_func *compress);

// FIPS 180-4 §4.2.2: the SHA-256 round constants.
alignas(16) inline constexpr uint32_t brisal_sha256_k[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// Loads and stores of 32- and 64-bit words in a given octet order.
inline uint32_t brisal_byteswap(uint32_t word) { return __builtin_bswap32(word); }
inline uint64_t brisal_byteswap(uint64_t word) { return __builtin_bswap64(word); }

template <std::endian order>
inline uint32_t brisal_load32(const uint8_t *src) {
  uint32_t word;
  std::memcpy(&word, src, sizeof word);
  if constexpr (order != std::endian::native) { word = brisal_byteswap(word); }
  return word;
}

template <std::endian order>
inline uint64_t brisal_load64(const uint8_t *src) {
  uint64_t word;
  std::memcpy(&word, src, sizeof word);
  if constexpr (order != std::endian::native) { word = brisal_byteswap(word); }
  return word;
}

template <std::endian order, typename Word>
inline void brisal_store(uint8_t *dst, Word word) {
  if constexpr (order != std::endian::native) { word = brisal_byteswap(word); }
  std::memcpy(dst, &word, sizeof word);
}

// brisal_hash_absorb_blocks is brisal_hash_absorb's path for updates that
// reach the end of the waiting block, kept out of line so that the short
// path needs no registers saved.
template <typename Ctx, typename Compress>
[[gnu::noinline]] void brisal_hash_absorb_blocks(Ctx *ctx, size_t length, const uint8_t *data,
                                                 Compress compress) {
  constexpr size_t block = sizeof ctx->block;
  size_t used = size_t(ctx->length % block);
  size_t room = block - used;
  ctx->length += length;
  if (used != 0) {
    std::memcpy(ctx->block + used, data, room);
    compress(ctx->state, 1, ctx->block);
    data += room;
    length -= room;
  }
  if (size_t blocks = length / block; blocks != 0) {
    compress(ctx->state, blocks, data);
    data += block * blocks;
    length -= block * blocks;
  }
  if (length != 0) { std::memcpy(ctx->block, data, length); }
}

// brisal_hash_absorb adds `length` octets to a context (members `state`,
// `length`, `block` as in hash.h; the block is 64 or 128 octets), passing
// whole blocks to `compress` straight from `data` where it can. An update
// that does not fill the waiting block only appends to it, so
// octet-by-octet feeding stays cheap.
template <typename Ctx, typename Compress>
inline void brisal_hash_absorb(Ctx *ctx, size_t length, const uint8_t *data, Compress compress) {
  constexpr size_t block = sizeof ctx->block;
  size_t used = size_t(ctx->length % block);
  if (length < block - used) {
    ctx->length += length;
    if (length == 1) {
      ctx->block[used] = *data;
    } else if (length != 0) {
      std::memcpy(ctx->block + used, data, length);
    }
    return;
  }
  brisal_hash_absorb_blocks(ctx, length, data, compress);
}

// brisal_hash_pad ends the message of RFC 1321 §3.1-3.2 and FIPS 180-4
// §5.1.1-5.1.2: an octet 0x80, zeros, then the message length in bits in the
// hash's octet order, in the last eighth of a block (64 bits of a 64-octet
// block, 128 bits of a 128-octet block).
template <std::endian order, typename Ctx, typename Compress>
inline void brisal_hash_pad(Ctx *ctx, Compress compress) {
  constexpr size_t block = sizeof ctx->block;
  constexpr size_t end = block - block / 8;
  size_t used = size_t(ctx->length % block);
  uint64_t bits = ctx->length << 3;
  ctx->block[used++] = 0x80;
  if (used > end) {
    std::memset(ctx->block + used, 0, block - used);
    compress(ctx->state, 1, ctx->block);
    used = 0;
  }
  std::memset(ctx->block + used, 0, block - 8 - used);
  if constexpr (block == 128) {
    static_assert(order == std::endian::big);
    brisal_store<order>(ctx->block + 112, ctx->length >> 61);
  }
  brisal_store<order>(ctx->block + block - 8, bits);
  compress(ctx->state, 1, ctx->block);
}

// brisal_hash_output writes the first `length` octets of the state words,
// each in the hash's octet order.
template <std::endian order, size_t words, typename Word>
inline void brisal_hash_output(const Word *state, size_t length, uint8_t *dst) {
  uint8_t full[sizeof(Word) * words];
  for (size_t i = 0; i < words; ++i) { brisal_store<order>(full + sizeof(Word) * i, state[i]); }
  std::memcpy(dst, full, length);
}
