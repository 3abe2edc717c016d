// SPDX-License-Identifier: MIT
// Big-endian octets to and from GMP integers, a limb at a time, and the
// signed window digits of the scalar multiplications.
#include "gorvan_internal.h"

#include <cstring>

namespace gorvan {

namespace {

constexpr size_t limb_octets = sizeof(mp_limb_t);
static_assert(GMP_NAIL_BITS == 0 && GMP_NUMB_BITS == 8 * limb_octets);

}  // namespace

void import_unsigned(mpz_ptr x, size_t length, const uint8_t *data) {
  // Skip leading zero octets, so that the top limb is not zero.
  while (length > 0 && data[0] == 0) {
    ++data;
    --length;
  }
  if (length == 0) {
    mpz_set_ui(x, 0);
    return;
  }
  const size_t count = (length + limb_octets - 1) / limb_octets;
  mp_limb_t *limbs = mpz_limbs_write(x, mp_size_t(count));
  // Limb i holds the octets from offset `start` up to offset `end`, which
  // lies i limbs before the end of the number.
  size_t end = length;
  for (size_t i = 0; i < count; ++i) {
    const size_t start = end > limb_octets ? end - limb_octets : 0;
    mp_limb_t limb = 0;
    for (size_t k = start; k < end; ++k) { limb = limb << 8 | data[k]; }
    limbs[i] = limb;
    end = start;
  }
  mpz_limbs_finish(x, mp_size_t(count));
}

void export_unsigned(uint8_t *dst, size_t length, mpz_srcptr x) {
  const size_t count = mpz_size(x);
  const mp_limb_t *limbs = mpz_limbs_read(x);
  // Fill from the last octet backwards, one limb after another.
  uint8_t *end = dst + length;
  for (size_t i = 0; i < count && end > dst; ++i) {
    mp_limb_t limb = limbs[i];
    for (size_t k = 0; k < limb_octets && end > dst; ++k) {
      *--end = uint8_t(limb);
      limb >>= 8;
    }
  }
  std::memset(dst, 0, size_t(end - dst));
}

size_t signed_window_digits(int8_t *digits, size_t capacity, mpz_srcptr k, unsigned width) {
  if (mpz_sgn(k) <= 0 || width < 2 || width > 7 || capacity < mpz_sizeinbase(k, 2) + 1) {
    return 0;
  }
  const mp_limb_t window = mp_limb_t(1) << width, half = window >> 1;
  mpz_t rest;
  mpz_init_set(rest, k);
  size_t count = 0;
  // Each step takes one bit off `rest`, which never grows past bits(k) + 1.
  while (mpz_sgn(rest) > 0) {
    int digit = 0;
    if (mpz_odd_p(rest)) {
      const mp_limb_t low = mpz_getlimbn(rest, 0) & (window - 1);
      if (low >= half) {
        digit = int(low) - int(window);
        mpz_add_ui(rest, rest, window - low);
      } else {
        digit = int(low);
        mpz_sub_ui(rest, rest, low);
      }
    }
    digits[count++] = int8_t(digit);
    mpz_fdiv_q_2exp(rest, rest, 1);
  }
  mpz_clear(rest);
  return count;
}

}  // namespace gorvan
