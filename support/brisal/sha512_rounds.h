// SPDX-License-Identifier: MIT
// The 80 rounds of the SHA-512 compression (FIPS 180-4 §6.4.2 step 2 to 4),
// shared by the portable path and the one whose schedule is computed in
// vector registers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// brisal_sha512_rounds runs one block's rounds on the state h, taking
// W[t] + K[t] from wk(t) for t from 0 to 79 in order, and adds the result
// to h.
template <typename WK>
inline void brisal_sha512_rounds(uint64_t *h, WK wk) {
  // §4.1.3: the two round sigma functions.
  auto big_sigma0 = [](uint64_t x) { return std::rotr(x, 28) ^ std::rotr(x, 34) ^ std::rotr(x, 39); };
  auto big_sigma1 = [](uint64_t x) { return std::rotr(x, 14) ^ std::rotr(x, 18) ^ std::rotr(x, 41); };
  uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  // Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)), and this round's b ^ c is the
  // previous round's a ^ b.
  uint64_t b_xor_c = b ^ c;
#pragma GCC unroll 80
  for (size_t t = 0; t < 80; ++t) {
    // Ch and Maj of §4.1.3, each in fewer operations.
    uint64_t t1 = hh + big_sigma1(e) + (((f ^ g) & e) ^ g) + wk(t);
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
