// gorvan: the public-key companion of brisal. RSA and DSA key records on GMP
// integers, a strict DER reader (X.690 distinguished encoding), readers of the
// PKCS#1 and OpenSSL key structures, and writers of keys as canonical
// S-expressions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <brisal/export.h>

#include <gmp.h>

#include <brisal/buffer.h>

#ifdef __cplusplus
extern "C" {
#endif

// ---------------------------------------------------------------------------
// DER element iterator
// ---------------------------------------------------------------------------

// Results of the iterator operations.
enum brisal_asn1_iterator_result {
  BRISAL_ASN1_ITERATOR_ERROR = 0,        // malformed or not DER; see each operation
  BRISAL_ASN1_ITERATOR_PRIMITIVE = 1,    // standing on a primitive element
  BRISAL_ASN1_ITERATOR_CONSTRUCTED = 2,  // standing on a constructed element
  BRISAL_ASN1_ITERATOR_END = 3,          // no further element at this level
};

// Type codes of elements: the tag number in the low 12 bits, the constructed
// flag in bit 12 and the class in bits 13 and 14. A constructed SEQUENCE is
// thus 0x1010. Universal types are listed as they appear in DER.
enum brisal_asn1_type {
  BRISAL_ASN1_TAG_MASK = 0x0fff,
  BRISAL_ASN1_CONSTRUCTED = 0x1000,
  BRISAL_ASN1_CLASS_MASK = 0x6000,
  BRISAL_ASN1_UNIVERSAL = 0x0000,
  BRISAL_ASN1_APPLICATION = 0x2000,
  BRISAL_ASN1_CONTEXT_SPECIFIC = 0x4000,
  BRISAL_ASN1_PRIVATE = 0x6000,

  BRISAL_ASN1_BOOLEAN = 1,
  BRISAL_ASN1_INTEGER = 2,
  BRISAL_ASN1_BITSTRING = 3,
  BRISAL_ASN1_OCTETSTRING = 4,
  BRISAL_ASN1_NULL = 5,
  BRISAL_ASN1_IDENTIFIER = 6,
  BRISAL_ASN1_REAL = 9,
  BRISAL_ASN1_ENUMERATED = 10,
  BRISAL_ASN1_UTF8STRING = 12,
  BRISAL_ASN1_PRINTABLESTRING = 19,
  BRISAL_ASN1_TELETEXSTRING = 20,
  BRISAL_ASN1_IA5STRING = 22,
  BRISAL_ASN1_UTC = 23,
  BRISAL_ASN1_GENERALIZEDTIME = 24,
  BRISAL_ASN1_UNIVERSALSTRING = 28,
  BRISAL_ASN1_BMPSTRING = 30,
  BRISAL_ASN1_SEQUENCE = BRISAL_ASN1_CONSTRUCTED | 16,  // 0x1010
  BRISAL_ASN1_SET = BRISAL_ASN1_CONSTRUCTED | 17,       // 0x1011
};

// A cursor over the DER elements of one level, held by the caller. It never
// owns or copies the octets: `buffer` must stay valid while it is used.
// Callers read `type`, `length` and `data` of the current element; the other
// members are the iterator's own.
typedef struct brisal_asn1_der_iterator {
  size_t buffer_length;   // octets of this level
  const uint8_t *buffer;  // the first octet of this level
  size_t pos;             // offset in `buffer` just past the current element;
                          // SIZE_MAX once a move has failed
  unsigned type;          // brisal_asn1_type of the current element; 0 when none
  size_t length;          // octets of the current element's content
  const uint8_t *data;    // the content (inside `buffer`); null when none
} brisal_asn1_der_iterator;

// The reader is strict DER: tags in their shortest form (no high-tag form for
// numbers below 31, tag numbers up to 0xfff, the universal tag 0 refused),
// definite lengths only, each in its shortest form, and every length checked
// against the octets that remain at its level, so `data` + `length` never
// reaches past the input. Nothing is allocated.
//
// After a result of 0 (error) the iterator stands on no element (`type` 0,
// `length` 0, `data` null) and every further move fails again: the caller
// stops there. After 3 (end) it likewise stands on no element.

// brisal_asn1_der_iterator_first starts `iterator` on the `length` octets at
// `input` and moves it to their first element. It returns 1 or 2 for a
// primitive or constructed first element, 3 when `length` is 0, 0 when the
// first element's header is malformed or its length reaches past the input.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_iterator_first(
    brisal_asn1_der_iterator *iterator, size_t length, const uint8_t *input);

// brisal_asn1_der_iterator_next moves to the element after the current one at
// the same level: 1 or 2 as above, 3 when there is none, 0 when the next
// element is malformed (or the iterator had already failed).
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_iterator_next(
    brisal_asn1_der_iterator *iterator);

// brisal_asn1_der_decode_constructed starts `contents` on the content of the
// constructed element at `iterator` and returns `contents`' first result (1, 2,
// 3 for an empty element, 0). It returns 0, leaving `contents` on no element,
// when `iterator` does not stand on a constructed element. `iterator` itself
// is not moved.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_decode_constructed(
    const brisal_asn1_der_iterator *iterator, brisal_asn1_der_iterator *contents);

// brisal_asn1_der_decode_constructed_last moves `iterator` into the
// constructed element it stands on, which must be the last element at its
// level: it returns the first result inside (1, 2, 3, 0). It returns 0 when
// the element is not constructed or something follows it.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_decode_constructed_last(
    brisal_asn1_der_iterator *iterator);

// brisal_asn1_der_decode_bitstring_last moves `iterator` into the value of
// the primitive BIT STRING it stands on, which must be the last element at its
// level and hold whole octets (no unused bits, X.690 §8.6.2.2): it returns the
// first result inside (1 or 2). It returns 0 when the element is no BIT
// STRING, something follows it, it has unused bits, its value is empty, or
// the value's first element is malformed.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_decode_bitstring_last(
    brisal_asn1_der_iterator *iterator);

// brisal_asn1_der_get_uint32 stores the value of the INTEGER at `iterator` in
// *x. It returns 1 on success, 0 when the element is no INTEGER, is not in
// minimal two's complement form, is negative, or exceeds 32 bits (*x is then
// unchanged).
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_get_uint32(
    const brisal_asn1_der_iterator *iterator, uint32_t *x);

// brisal_asn1_der_get_bignum stores the value of the INTEGER at `iterator`
// (two's complement, so it may be negative) in `x`, an initialised integer.
// It returns 1 on success, 0 when the element is no INTEGER, its content is
// empty or not minimal (X.690 §8.3.2), or, when `max_bits` is not 0, the
// value's magnitude needs more than `max_bits` bits. On failure `x` holds an
// unspecified value.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_asn1_der_get_bignum(
    const brisal_asn1_der_iterator *iterator, mpz_t x, unsigned max_bits);

// ---------------------------------------------------------------------------
// Key records
// ---------------------------------------------------------------------------
// Each record is prepared with its _init operation and released with its
// _clear operation, which frees the integers' storage (the record may be
// prepared again afterwards). A reader that fails may have written some of a
// record's members: the record stays valid and must still be cleared.

// RSA public key: modulus n and public exponent e.
typedef struct brisal_rsa_public_key {
  mpz_t n;
  mpz_t e;
} brisal_rsa_public_key;

// RSA private key of two primes (PKCS#1 RFC 8017 §3.2): private exponent d,
// primes p and q, a = d mod (p-1), b = d mod (q-1), c = q^-1 mod p.
typedef struct brisal_rsa_private_key {
  mpz_t d;
  mpz_t p;
  mpz_t q;
  mpz_t a;
  mpz_t b;
  mpz_t c;
} brisal_rsa_private_key;

// DSA public key: domain parameters p, q, g and public value y.
typedef struct brisal_dsa_public_key {
  mpz_t p;
  mpz_t q;
  mpz_t g;
  mpz_t y;
} brisal_dsa_public_key;

// DSA private key: private value x (the parameters are in the public record).
typedef struct brisal_dsa_private_key {
  mpz_t x;
} brisal_dsa_private_key;

// The _init operations set every member to 0; _clear releases them.
BRISAL_EXPORT void brisal_rsa_public_key_init(brisal_rsa_public_key *key);
BRISAL_EXPORT void brisal_rsa_public_key_clear(brisal_rsa_public_key *key);
BRISAL_EXPORT void brisal_rsa_private_key_init(brisal_rsa_private_key *key);
BRISAL_EXPORT void brisal_rsa_private_key_clear(brisal_rsa_private_key *key);
BRISAL_EXPORT void brisal_dsa_public_key_init(brisal_dsa_public_key *key);
BRISAL_EXPORT void brisal_dsa_public_key_clear(brisal_dsa_public_key *key);
BRISAL_EXPORT void brisal_dsa_private_key_init(brisal_dsa_private_key *key);
BRISAL_EXPORT void brisal_dsa_private_key_clear(brisal_dsa_private_key *key);

// ---------------------------------------------------------------------------
// DER key readers
// ---------------------------------------------------------------------------
// `limit` bounds the size in bits of every integer read (0: no bound); an
// integer beyond it makes the reader fail. The readers accept DER only and
// return 1 when the records were filled, 0 otherwise. They copy every number
// into the records, so the DER octets may be overwritten afterwards (for
// instance by a writer appending to the buffer that held them).

// brisal_rsa_public_key_from_der_iterator reads the PKCS#1 RSAPublicKey at
// `iterator`: a SEQUENCE of exactly the INTEGERs modulus and publicExponent,
// both positive, and the SEQUENCE must be the last element at its level.
// `iterator` is not moved.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_rsa_public_key_from_der_iterator(
    brisal_rsa_public_key *pub, unsigned limit, const brisal_asn1_der_iterator *iterator);

// brisal_rsa_private_key_from_der_iterator reads the PKCS#1 RSAPrivateKey at
// `iterator` into both records: a SEQUENCE of exactly nine INTEGERs, version
// 0 (two primes; a multi-prime version 1 key is refused), n, e, d, p, q, dp,
// dq, qinv, the eight numbers positive, p and q above 1, and dp, dq, qinv
// equal to d mod (p-1), d mod (q-1) and q^-1 mod p. The SEQUENCE must be the
// last element at its level. `iterator` is not moved.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_rsa_private_key_from_der_iterator(
    brisal_rsa_public_key *pub, brisal_rsa_private_key *priv, unsigned limit,
    const brisal_asn1_der_iterator *iterator);

// brisal_rsa_keypair_from_der reads the `length` octets at `data`, which must
// hold exactly one DER element: an RSAPublicKey into `pub` when `priv` is
// null, else an RSAPrivateKey into both records (checks as above). 1 on
// success, 0 otherwise.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_rsa_keypair_from_der(brisal_rsa_public_key *pub,
                                                               brisal_rsa_private_key *priv,
                                                               unsigned limit, size_t length,
                                                               const uint8_t *data);

// brisal_dsa_params_from_der_iterator reads the DSA domain parameters from
// the element at `iterator` on: the INTEGERs p, q and g, all positive, and
// nothing after g at that level. They go to pub->p, pub->q and pub->g.
// `iterator` is not moved.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_dsa_params_from_der_iterator(
    brisal_dsa_public_key *pub, unsigned limit, const brisal_asn1_der_iterator *iterator);

// brisal_dsa_public_key_from_der_iterator reads the DSA public value y, a
// positive INTEGER that is the last element at its level, into pub->y.
// `iterator` is not moved.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_dsa_public_key_from_der_iterator(
    brisal_dsa_public_key *pub, unsigned limit, const brisal_asn1_der_iterator *iterator);

// brisal_openssl_provate_key_from_der reads a DSA private key in the form
// OpenSSL writes ("DSA PRIVATE KEY"): the `length` octets at `data` must hold
// exactly one SEQUENCE of exactly six INTEGERs, version 0, p, q, g, y, x, the
// last five positive. p, q, g, y go to `pub`, x to `priv`. 1 on success, 0
// otherwise.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_openssl_provate_key_from_der(brisal_dsa_public_key *pub,
                                                                       brisal_dsa_private_key *priv,
                                                                       unsigned limit,
                                                                       size_t length,
                                                                       const uint8_t *data);

// ---------------------------------------------------------------------------
// S-expression writers
// ---------------------------------------------------------------------------
// The writers append one canonical S-expression to `buffer` (never resetting
// it). `algorithm` names the key's algorithm; null selects "rsa-pkcs1" or
// "dsa". Every number is an atom holding its big-endian two's-complement form
// in the fewest octets, with a leading zero octet when the top bit of the
// first octet would otherwise be set (0 is the single octet 00).
//
//   RSA public:  (10:public-key(9:rsa-pkcs1(1:n..)(1:e..)))
//   RSA private: (11:private-key(9:rsa-pkcs1(1:n..)(1:e..)(1:d..)(1:p..)(1:q..)
//                 (1:a..)(1:b..)(1:c..)))
//   DSA public:  (10:public-key(3:dsa(1:p..)(1:q..)(1:g..)(1:y..)))
//   DSA private: (11:private-key(3:dsa(1:p..)(1:q..)(1:g..)(1:y..)(1:x..)))
//
// They return 1 on success and 0 when the buffer cannot grow; the buffer then
// holds part of the expression after its earlier content.

// brisal_rsa_keypair_to_sexp writes the public key, or the private key when
// `priv` is given. a, b and c are computed from d, p and q (the record's own
// a, b and c are not read); it returns 0 when that is impossible (p or q not
// above 1, or q not invertible modulo p).
BRISAL_NODISCARD BRISAL_EXPORT int brisal_rsa_keypair_to_sexp(brisal_buffer *buffer,
                                                              const char *algorithm,
                                                              const brisal_rsa_public_key *pub,
                                                              const brisal_rsa_private_key *priv);

// brisal_dsa_keypair_to_sexp writes the public key, or the private key when
// `priv` is given.
BRISAL_NODISCARD BRISAL_EXPORT int brisal_dsa_keypair_to_sexp(brisal_buffer *buffer,
                                                              const char *algorithm,
                                                              const brisal_dsa_public_key *pub,
                                                              const brisal_dsa_private_key *priv);

#ifdef __cplusplus
}
#endif
