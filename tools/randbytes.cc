// SPDX-License-Identifier: MIT
// randbytes: an endless stream of pseudo-random octets on standard output,
// from Knuth's lagged Fibonacci generator, seeded from the operand or from
// the clock.
#include <brisal/lfib.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

void usage() { std::fputs("Usage: randbytes [SEED]\n", stderr); }

// read_seed converts `arg` as atoi does (leading white space, an optional
// sign, decimal digits up to the first non-digit), but wraps modulo 2^32
// instead of overflowing, however many digits there are: the result is the
// two's complement of the value, so "-1" and "4294967295" both give
// 4294967295.
uint32_t read_seed(const char *arg) {
  const char *p = arg;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) { ++p; }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) { value = value * 10u + uint32_t(*p - '0'); }
  return negative ? 0u - value : value;
}

}  // namespace

int main(int argc, char **argv) {
  uint32_t seed;
  if (argc > 2) {
    usage();
    return 1;
  }
  if (argc == 2) {
    seed = read_seed(argv[1]);
    if (seed == 0) {
      usage();
      return 1;
    }
  } else {
    seed = uint32_t(std::time(nullptr));  // the calendar second, modulo 2^32
  }

  brisal_lfib_state state;
  brisal_knuth_lfib_init(&state, seed);
  // Every block is flushed as soon as it is written, so a stream buffer would
  // only add a copy: unbuffered, each fwrite hands its block to the system at
  // once, in one write as before.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  uint8_t block[500];
  for (;;) {
    brisal_knuth_lfib_random(&state, sizeof block, block);
    if (std::fwrite(block, 1, sizeof block, stdout) < sizeof block) { return 1; }
    if (std::fflush(stdout) != 0) { return 1; }
  }
}
