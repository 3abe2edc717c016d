// The block functions behind the hash descriptors, their tables of paths,
// and the buffering the hashes share. Tests and benchmarks call each block
// function directly.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dispatch.h"
#include "octets.h"

// A block function: runs `blocks` consecutive 64-octet blocks at `data`
// through the compression function, updating `state` in place.
using brisal_compress_func = void(uint32_t *state, size_t blocks, const uint8_t *data);

brisal_compress_func brisal_md5_compress;
brisal_compress_func brisal_sha1_compress_portable;
brisal_compress_func brisal_sha256_compress_portable;
#if BRISAL_X86
brisal_compress_func brisal_sha1_compress_shani;
brisal_compress_func brisal_sha256_compress_shani;
#endif

// The block functions of SHA-1 and SHA-256, and the choice among them that
// update and digest use (dispatch.h).
inline constexpr brisal_path<brisal_compress_func> brisal_sha1_paths[] = {
    {"portable", brisal_sha1_compress_portable, 0},
#if BRISAL_X86
    {"shani", brisal_sha1_compress_shani, BRISAL_CPU_SHA | BRISAL_CPU_SSSE3 | BRISAL_CPU_SSE4_1},
#endif
};
using brisal_sha1_dispatch = brisal_dispatch<brisal_sha1_paths>;

inline constexpr brisal_path<brisal_compress_func> brisal_sha256_paths[] = {
    {"portable", brisal_sha256_compress_portable, 0},
#if BRISAL_X86
    {"shani", brisal_sha256_compress_shani, BRISAL_CPU_SHA | BRISAL_CPU_SSSE3 | BRISAL_CPU_SSE4_1},
#endif
};
using brisal_sha256_dispatch = brisal_dispatch<brisal_sha256_paths>;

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

// brisal_hash_absorb_blocks is brisal_hash_absorb's path for updates that
// reach the end of the waiting block, kept out of line so that the short
// path needs no registers saved.
template <typename Ctx, typename Compress>
[[gnu::noinline]] void brisal_hash_absorb_blocks(Ctx *ctx, size_t length, const uint8_t *data,
                                                 Compress compress) {
  size_t used = size_t(ctx->length & 63);
  size_t room = 64 - used;
  ctx->length += length;
  if (used != 0) {
    std::memcpy(ctx->block + used, data, room);
    compress(ctx->state, 1, ctx->block);
    data += room;
    length -= room;
  }
  if (size_t blocks = length / 64; blocks != 0) {
    compress(ctx->state, blocks, data);
    data += 64 * blocks;
    length -= 64 * blocks;
  }
  if (length != 0) { std::memcpy(ctx->block, data, length); }
}

// brisal_hash_absorb adds `length` octets to a context (members `state`,
// `length`, `block` as in hash.h), passing whole blocks to `compress`
// straight from `data` where it can. An update that does not fill the
// waiting block only appends to it, so octet-by-octet feeding stays cheap.
template <typename Ctx, typename Compress>
inline void brisal_hash_absorb(Ctx *ctx, size_t length, const uint8_t *data, Compress compress) {
  size_t used = size_t(ctx->length & 63);
  if (length < 64 - used) {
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
// §5.1.1: an octet 0x80, zeros up to 56 octets into a block, then the
// message length in bits as 64 bits in the hash's octet order.
template <std::endian order, typename Ctx, typename Compress>
inline void brisal_hash_pad(Ctx *ctx, Compress compress) {
  size_t used = size_t(ctx->length & 63);
  uint64_t bits = ctx->length << 3;
  ctx->block[used++] = 0x80;
  if (used > 56) {
    std::memset(ctx->block + used, 0, 64 - used);
    compress(ctx->state, 1, ctx->block);
    used = 0;
  }
  std::memset(ctx->block + used, 0, 56 - used);
  brisal_store<order>(ctx->block + 56, bits);
  compress(ctx->state, 1, ctx->block);
}

// brisal_hash_output writes the first `length` octets of the state words,
// each in the hash's octet order.
template <std::endian order, size_t words>
inline void brisal_hash_output(const uint32_t *state, size_t length, uint8_t *dst) {
  uint8_t full[4 * words];
  for (size_t i = 0; i < words; ++i) { brisal_store<order>(full + 4 * i, state[i]); }
  std::memcpy(dst, full, length);
}
