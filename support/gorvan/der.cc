// SPDX-License-Identifier: MIT
// A strict reader of DER elements (X.690 §8 and §10): it walks one level at a
// time and never reads outside the octets it was given.
#include <brisal/gorvan.h>

#include <cstdint>

#include "gorvan_internal.h"

namespace {

// A failed iterator keeps pos above buffer_length, so every further move
// fails as well instead of carrying on after the bad element.
constexpr size_t failed_pos = SIZE_MAX;

void stand_on_nothing(brisal_asn1_der_iterator *iterator) {
  iterator->type = 0;
  iterator->length = 0;
  iterator->data = nullptr;
}

int fail(brisal_asn1_der_iterator *iterator) {
  stand_on_nothing(iterator);
  iterator->pos = failed_pos;
  return BRISAL_ASN1_ITERATOR_ERROR;
}

// Reads the element that starts at iterator->pos and stands on it.
int read_element(brisal_asn1_der_iterator *iterator) {
  if (iterator->pos > iterator->buffer_length) { return fail(iterator); }
  size_t left = iterator->buffer_length - iterator->pos;
  if (left == 0) {
    stand_on_nothing(iterator);
    return BRISAL_ASN1_ITERATOR_END;
  }
  const uint8_t *header = iterator->buffer + iterator->pos;
  size_t i = 0;

  uint8_t identifier = header[i++];
  unsigned tag = identifier & 0x1fu;
  if (tag == 0x1f) {
    // X.690 §8.1.2.4: tag numbers of 31 and above, base 128, high bit set on
    // all octets but the last.
    tag = 0;
    for (;;) {
      if (i == left) { return fail(iterator); }
      uint8_t octet = header[i++];
      // X.690 §8.1.2.4.2 c: the first octet carries bits, no leading zeros.
      if (tag == 0 && octet == 0x80) { return fail(iterator); }
      tag = tag << 7 | (octet & 0x7fu);
      if (tag > BRISAL_ASN1_TAG_MASK) { return fail(iterator); }
      if ((octet & 0x80) == 0) { break; }
    }
    // X.690 §8.1.2.2: numbers below 31 take the one-octet form.
    if (tag < 31) { return fail(iterator); }
  }
  unsigned element_class = unsigned(identifier >> 6) << 13;
  // The universal tag 0 is BER's end-of-contents marker, never a DER element.
  if (element_class == BRISAL_ASN1_UNIVERSAL && tag == 0) { return fail(iterator); }
  bool constructed = (identifier & 0x20) != 0;

  if (i == left) { return fail(iterator); }
  size_t length = header[i++];
  if (length & 0x80) {
    // X.690 §8.1.3.5: long form, the count of length octets in bits 7 to 1.
    size_t count = length & 0x7f;
    // 0x80 is the indefinite form, which DER forbids (X.690 §10.1); 0xff is
    // reserved (X.690 §8.1.3.5 c). Counts beyond a size_t cannot fit any input.
    if (count == 0 || count > sizeof(size_t) || count > left - i) { return fail(iterator); }
    // X.690 §10.1: the fewest octets, so no leading zero octet and no long
    // form for lengths below 128.
    if (header[i] == 0) { return fail(iterator); }
    length = 0;
    for (size_t k = 0; k < count; ++k) { length = length << 8 | header[i++]; }
    if (length < 0x80) { return fail(iterator); }
  }
  if (length > left - i) { return fail(iterator); }

  iterator->type = tag | element_class | (constructed ? unsigned(BRISAL_ASN1_CONSTRUCTED) : 0u);
  iterator->length = length;
  iterator->data = header + i;
  iterator->pos += i + length;
  return constructed ? BRISAL_ASN1_ITERATOR_CONSTRUCTED : BRISAL_ASN1_ITERATOR_PRIMITIVE;
}

bool stands_on_element(const brisal_asn1_der_iterator *iterator) {
  return iterator->type != 0 && iterator->pos <= iterator->buffer_length;
}

// X.690 §8.3.2: the first nine bits of a longer INTEGER are not all equal.
bool is_minimal_integer(const brisal_asn1_der_iterator *iterator) {
  if (!stands_on_element(iterator) || iterator->type != BRISAL_ASN1_INTEGER) { return false; }
  if (iterator->length == 0) { return false; }
  if (iterator->length == 1) { return true; }
  uint8_t first = iterator->data[0];
  uint8_t second_top = iterator->data[1] & 0x80;
  return !(first == 0x00 && second_top == 0) && !(first == 0xff && second_top != 0);
}

}  // namespace

bool brisal_asn1_der_is_last(const brisal_asn1_der_iterator *iterator) {
  return iterator->pos == iterator->buffer_length;
}

int brisal_asn1_der_iterator_first(brisal_asn1_der_iterator *iterator, size_t length,
                                   const uint8_t *input) {
  iterator->buffer_length = length;
  iterator->buffer = input;
  iterator->pos = 0;
  return read_element(iterator);
}

int brisal_asn1_der_iterator_next(brisal_asn1_der_iterator *iterator) {
  return read_element(iterator);
}

int brisal_asn1_der_decode_constructed(const brisal_asn1_der_iterator *iterator,
                                       brisal_asn1_der_iterator *contents) {
  if (!stands_on_element(iterator) || (iterator->type & BRISAL_ASN1_CONSTRUCTED) == 0) {
    contents->buffer_length = 0;
    contents->buffer = nullptr;
    return fail(contents);
  }
  return brisal_asn1_der_iterator_first(contents, iterator->length, iterator->data);
}

int brisal_asn1_der_decode_constructed_last(brisal_asn1_der_iterator *iterator) {
  if (!stands_on_element(iterator) || (iterator->type & BRISAL_ASN1_CONSTRUCTED) == 0 ||
      !brisal_asn1_der_is_last(iterator)) {
    return fail(iterator);
  }
  return brisal_asn1_der_iterator_first(iterator, iterator->length, iterator->data);
}

int brisal_asn1_der_decode_bitstring_last(brisal_asn1_der_iterator *iterator) {
  // X.690 §8.6.2: the first content octet counts the unused bits of the last
  // one; a value that holds DER must have none, and at least one octet.
  if (!stands_on_element(iterator) || iterator->type != BRISAL_ASN1_BITSTRING ||
      !brisal_asn1_der_is_last(iterator) || iterator->length < 2 || iterator->data[0] != 0) {
    return fail(iterator);
  }
  return brisal_asn1_der_iterator_first(iterator, iterator->length - 1, iterator->data + 1);
}

int brisal_asn1_der_get_uint32(const brisal_asn1_der_iterator *iterator, uint32_t *x) {
  if (!is_minimal_integer(iterator) || (iterator->data[0] & 0x80) != 0) { return 0; }
  size_t length = iterator->length;
  const uint8_t *data = iterator->data;
  // A leading zero octet keeps the top bit clear; it carries no value.
  if (data[0] == 0) {
    ++data;
    --length;
  }
  if (length > 4) { return 0; }
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) { value = value << 8 | data[i]; }
  *x = value;
  return 1;
}

int brisal_asn1_der_get_bignum(const brisal_asn1_der_iterator *iterator, mpz_t x,
                               unsigned max_bits) {
  if (!is_minimal_integer(iterator)) { return 0; }
  size_t length = iterator->length;
  // A minimal form of more than max_bits / 8 + 1 octets has a magnitude of
  // more than max_bits bits: refuse it before converting anything.
  if (max_bits != 0 && length > max_bits / 8 + 1) { return 0; }
  gorvan::import_unsigned(x, length, iterator->data);
  if (iterator->data[0] & 0x80) {
    // Two's complement: the value is the unsigned reading less 2^(8 length).
    mpz_t modulus;
    mpz_init(modulus);
    mpz_setbit(modulus, mp_bitcnt_t(length) * 8);
    mpz_sub(x, x, modulus);
    mpz_clear(modulus);
  }
  if (max_bits != 0 && mpz_sgn(x) != 0 && mpz_sizeinbase(x, 2) > max_bits) { return 0; }
  return 1;
}
