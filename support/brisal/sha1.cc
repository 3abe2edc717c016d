// SPDX-License-Identifier: MIT
// SHA-1 (FIPS 180-4 §6.1), with the block function chosen by processor.
#include <brisal/hash.h>

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "hash_internal.h"

namespace {

// The block function in use.
constexpr brisal_compress_func *compress = brisal_sha1_dispatch::call;

}  // namespace

void brisal_sha1_compress_portable(uint32_t *state, size_t blocks, const uint8_t *data) {
  uint32_t h0 = state[0], h1 = state[1], h2 = state[2], h3 = state[3], h4 = state[4];
  for (; blocks != 0; --blocks, data += 64) {
    // §6.1.2: the schedule, kept as a ring of the last 16 words.
    uint32_t w[16];
    for (size_t t = 0; t < 16; ++t) { w[t] = brisal_load32<std::endian::big>(data + 4 * t); }
    uint32_t a = h0, b = h1, c = h2, d = h3, e = h4;
    auto round = [&](size_t t, uint32_t f, uint32_t k) {
      uint32_t wt;
      if (t < 16) {
        wt = w[t];
      } else {
        wt = std::rotl(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
        w[t & 15] = wt;
      }
      uint32_t temp = std::rotl(a, 5) + f + e + k + wt;
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = temp;
    };
    // §4.1.1 and §4.2.1: Ch, Parity, Maj, Parity with their constants.
#pragma GCC unroll 20
    for (size_t t = 0; t < 20; ++t) { round(t, ((c ^ d) & b) ^ d, 0x5a827999); }
#pragma GCC unroll 20
    for (size_t t = 20; t < 40; ++t) { round(t, b ^ c ^ d, 0x6ed9eba1); }
#pragma GCC unroll 20
    for (size_t t = 40; t < 60; ++t) { round(t, (b & c) | ((b | c) & d), 0x8f1bbcdc); }
#pragma GCC unroll 20
    for (size_t t = 60; t < 80; ++t) { round(t, b ^ c ^ d, 0xca62c1d6); }
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
    h4 += e;
  }
  state[0] = h0;
  state[1] = h1;
  state[2] = h2;
  state[3] = h3;
  state[4] = h4;
}

void brisal_sha1_init(brisal_sha1_ctx *ctx) {
  std::memcpy(ctx->state, brisal_sha1_initial, sizeof ctx->state);
  ctx->length = 0;
}

void brisal_sha1_update(brisal_sha1_ctx *ctx, size_t length, const uint8_t *data) {
  brisal_hash_absorb(ctx, length, data, compress);
}

void brisal_sha1_digest(brisal_sha1_ctx *ctx, size_t length, uint8_t *dst) {
  assert(length <= BRISAL_SHA1_DIGEST_SIZE);
  brisal_hash_pad<std::endian::big>(ctx, compress);
  brisal_hash_output<std::endian::big, 5>(ctx->state, length, dst);
  brisal_sha1_init(ctx);
}

void brisal_sha1_lanes_portable(uint32_t *state, const uint8_t *const *blocks, uint32_t restart) {
  for (size_t lane = 0; lane < brisal_sha1_lanes; ++lane) {
    uint32_t h[5];
    for (size_t i = 0; i < 5; ++i) {
      h[i] = (restart >> lane & 1) != 0 ? brisal_sha1_initial[i]
                                          : state[brisal_sha1_lanes * i + lane];
    }
    compress(h, 1, blocks[lane]);
    for (size_t i = 0; i < 5; ++i) { state[brisal_sha1_lanes * i + lane] = h[i]; }
  }
}

namespace {

constexpr size_t lanes = brisal_sha1_lanes;

// Messages longer than this are hashed on their own: in a lane, a long
// message would keep the lanes function running for one lane while the
// others wait.
constexpr size_t longest_in_lanes = 64 * 16;

// A round of lanes steps takes messages until the lane that is free soonest
// has no room for the next one within `steps`. Each message is copied into
// the round's staging area with its padding, so that its blocks follow one
// another; the area holds a block for every step of every lane. (A round
// takes about 40 KiB of stack.)
constexpr size_t steps = 32;
constexpr size_t staging_size = 64 * steps * brisal_sha1_lanes;

// Where a message's block pointers are written four at a time, the table
// and the staging area have room for the last three of those beyond the
// round.
constexpr size_t spare_steps = 3;

// A planned round: which block each lane runs at each step, where a lane
// starts a new message and where one ends.
struct round_plan {
  const uint8_t *blocks[steps + spare_steps][lanes];
  uint32_t restart[steps];       // lanes whose message begins at the step
  uint32_t finish[steps];        // lanes whose message ends with the step
  size_t owner[steps][lanes];    // the message that ends there, by index
  size_t used[lanes];            // steps each lane has planned
  size_t staged;                 // octets of `staging` taken
  alignas(64) uint8_t staging[staging_size + 64 * spare_steps];
};

void plan_clear(round_plan *plan) {
  std::memset(plan->restart, 0, sizeof plan->restart);
  std::memset(plan->finish, 0, sizeof plan->finish);
  std::memset(plan->used, 0, sizeof plan->used);
  plan->staged = 0;
}

// Runs the planned steps and writes the digests of the messages that end.
void plan_run(round_plan *plan, uint8_t *dst) {
  alignas(64) static constexpr uint8_t idle_block[64] = {};
  // Lanes idle from the start compute on zeros, which nothing reads.
  alignas(64) uint32_t state[5 * lanes] = {};
  size_t depth = 0;
  for (size_t lane = 0; lane < lanes; ++lane) { depth = std::max(depth, plan->used[lane]); }
  for (size_t lane = 0; lane < lanes; ++lane) {
    for (size_t step = plan->used[lane]; step < depth; ++step) {
      plan->blocks[step][lane] = idle_block;
    }
  }
  for (size_t step = 0; step < depth; ++step) {
    brisal_sha1_lanes_dispatch::call(state, plan->blocks[step], plan->restart[step]);
    for (uint32_t done = plan->finish[step]; done != 0; done &= done - 1) {
      const size_t lane = size_t(std::countr_zero(done));
      uint8_t *out = dst + BRISAL_SHA1_DIGEST_SIZE * plan->owner[step][lane];
      for (size_t i = 0; i < 5; ++i) {
        brisal_store<std::endian::big>(out + 4 * i, state[lanes * i + lane]);
      }
    }
  }
  plan_clear(plan);
}

// Copies the message into `to` with its padding (FIPS 180-4 §5.1.1): 0x80,
// zeros, and the length in bits in the last eight octets of the last of
// `blocks` blocks. Apart from the copy itself every store has a fixed size,
// so that messages of mixed lengths cost no mispredicted branches.
void stage(uint8_t *to, const uint8_t *message, size_t length, size_t blocks) {
  uint8_t *const last = to + 64 * (blocks - 1);
  std::memset(last, 0, 64);
  if (length != 0) { std::memcpy(to, message, length); }
  to[length] = 0x80;
  // When the padding takes a block of its own, the few octets after 0x80
  // lie in the block before it, past the copy.
  std::memset(to + length + 1, 0, 8);
  brisal_store<std::endian::big>(last + 56, uint64_t(length) << 3);
}

}  // namespace

void brisal_sha1_digest_many(size_t count, const uint8_t *const *messages, const size_t *lengths,
                             uint8_t *dst) {
  round_plan plan;
  plan_clear(&plan);
  for (size_t index = 0; index < count; ++index) {
    const size_t length = lengths[index];
    const uint8_t *const message = messages[index];
    if (length > longest_in_lanes) {
      brisal_sha1_ctx ctx;
      brisal_sha1_init(&ctx);
      brisal_sha1_update(&ctx, length, message);
      brisal_sha1_digest(&ctx, BRISAL_SHA1_DIGEST_SIZE, dst + BRISAL_SHA1_DIGEST_SIZE * index);
      continue;
    }
    const size_t blocks = (length + 8) / 64 + 1;
    // The lane free soonest, found without branches, whose outcome would be
    // a guess every time.
    size_t lane = 0, soonest = plan.used[0];
    for (size_t other = 1; other < lanes; ++other) {
      const bool sooner = plan.used[other] < soonest;
      lane = sooner ? other : lane;
      soonest = sooner ? plan.used[other] : soonest;
    }
    if (soonest + blocks > steps) {
      plan_run(&plan, dst);
      lane = 0;
      soonest = 0;
    }
    uint8_t *const staged = plan.staging + plan.staged;
    plan.staged += 64 * blocks;
    stage(staged, message, length, blocks);
    // Four pointers whatever the length, the ones past the message
    // overwritten later; longer messages go on in a loop.
    for (size_t block = 0; block < 4; ++block) {
      plan.blocks[soonest + block][lane] = staged + 64 * block;
    }
    for (size_t block = 4; block < blocks; ++block) {
      plan.blocks[soonest + block][lane] = staged + 64 * block;
    }
    const size_t last = soonest + blocks - 1;
    plan.restart[soonest] |= uint32_t{1} << lane;
    plan.finish[last] |= uint32_t{1} << lane;
    plan.owner[last][lane] = index;
    plan.used[lane] = last + 1;
  }
  if (plan.staged != 0) { plan_run(&plan, dst); }
}

const brisal_hash brisal_sha1 =
    brisal_hash_descriptor<brisal_sha1_ctx, brisal_sha1_init, brisal_sha1_update,
                           brisal_sha1_digest>("sha1", BRISAL_SHA1_DIGEST_SIZE,
                                               BRISAL_HASH_BLOCK_SIZE);
