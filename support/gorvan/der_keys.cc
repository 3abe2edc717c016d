// Readers of the DER key structures: PKCS#1 (RFC 8017 appendix A.1) RSA
// public and private keys, the DSA private key that OpenSSL writes, and the
// DSA parameters and public value of a SubjectPublicKeyInfo (RFC 3279 §2.3.2).
#include <brisal/gorvan.h>

#include "gorvan_internal.h"

namespace {

// Reads the INTEGER at `iterator`, which must be positive.
bool get_positive(const brisal_asn1_der_iterator *iterator, mpz_t x, unsigned limit) {
  return brisal_asn1_der_get_bignum(iterator, x, limit) && mpz_sgn(x) > 0;
}

// Moves to the next element at the level and reads it as a positive INTEGER.
bool next_positive(brisal_asn1_der_iterator *iterator, mpz_t x, unsigned limit) {
  return brisal_asn1_der_iterator_next(iterator) == BRISAL_ASN1_ITERATOR_PRIMITIVE &&
         get_positive(iterator, x, limit);
}

bool at_end(brisal_asn1_der_iterator *iterator) {
  return brisal_asn1_der_iterator_next(iterator) == BRISAL_ASN1_ITERATOR_END;
}

// The iterator stands on a SEQUENCE that nothing follows at its level.
bool is_last_sequence(const brisal_asn1_der_iterator *iterator) {
  return iterator->type == BRISAL_ASN1_SEQUENCE && brisal_asn1_der_is_last(iterator);
}

// Enters the SEQUENCE at `iterator` and reads its first INTEGER, a version
// number that must be 0.
bool enter_version_0(const brisal_asn1_der_iterator *iterator, brisal_asn1_der_iterator *inner) {
  uint32_t version = 0;
  return is_last_sequence(iterator) &&
         brisal_asn1_der_decode_constructed(iterator, inner) == BRISAL_ASN1_ITERATOR_PRIMITIVE &&
         brisal_asn1_der_get_uint32(inner, &version) && version == 0;
}

// RFC 8017 §3.2: exponent1, exponent2 and coefficient follow from d, p, q.
bool crt_values_match(const brisal_rsa_private_key *priv) {
  mpz_t a, b, c;
  mpz_inits(a, b, c, nullptr);
  const bool match = brisal_rsa_crt_values(priv, a, b, c) && mpz_cmp(a, priv->a) == 0 &&
                     mpz_cmp(b, priv->b) == 0 && mpz_cmp(c, priv->c) == 0;
  mpz_clears(a, b, c, nullptr);
  return match;
}

}  // namespace

int brisal_rsa_public_key_from_der_iterator(brisal_rsa_public_key *pub, unsigned limit,
                                            const brisal_asn1_der_iterator *iterator) {
  // RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
  brisal_asn1_der_iterator inner;
  return is_last_sequence(iterator) &&
         brisal_asn1_der_decode_constructed(iterator, &inner) == BRISAL_ASN1_ITERATOR_PRIMITIVE &&
         get_positive(&inner, pub->n, limit) && next_positive(&inner, pub->e, limit) &&
         at_end(&inner);
}

int brisal_rsa_private_key_from_der_iterator(brisal_rsa_public_key *pub,
                                             brisal_rsa_private_key *priv, unsigned limit,
                                             const brisal_asn1_der_iterator *iterator) {
  // RSAPrivateKey ::= SEQUENCE { version, modulus, publicExponent,
  //   privateExponent, prime1, prime2, exponent1, exponent2, coefficient,
  //   otherPrimeInfos OPTIONAL }; version 0 has no otherPrimeInfos.
  brisal_asn1_der_iterator inner;
  return enter_version_0(iterator, &inner) && next_positive(&inner, pub->n, limit) &&
         next_positive(&inner, pub->e, limit) && next_positive(&inner, priv->d, limit) &&
         next_positive(&inner, priv->p, limit) && next_positive(&inner, priv->q, limit) &&
         next_positive(&inner, priv->a, limit) && next_positive(&inner, priv->b, limit) &&
         next_positive(&inner, priv->c, limit) && at_end(&inner) && crt_values_match(priv);
}

int brisal_rsa_keypair_from_der(brisal_rsa_public_key *pub, brisal_rsa_private_key *priv,
                                unsigned limit, size_t length, const uint8_t *data) {
  brisal_asn1_der_iterator iterator;
  if (brisal_asn1_der_iterator_first(&iterator, length, data) !=
      BRISAL_ASN1_ITERATOR_CONSTRUCTED) {
    return 0;
  }
  if (priv == nullptr) { return brisal_rsa_public_key_from_der_iterator(pub, limit, &iterator); }
  return brisal_rsa_private_key_from_der_iterator(pub, priv, limit, &iterator);
}

int brisal_dsa_params_from_der_iterator(brisal_dsa_public_key *pub, unsigned limit,
                                        const brisal_asn1_der_iterator *iterator) {
  // Dss-Parms ::= SEQUENCE { p INTEGER, q INTEGER, g INTEGER }, from p on.
  brisal_asn1_der_iterator walk = *iterator;
  return get_positive(&walk, pub->p, limit) && next_positive(&walk, pub->q, limit) &&
         next_positive(&walk, pub->g, limit) && at_end(&walk);
}

int brisal_dsa_public_key_from_der_iterator(brisal_dsa_public_key *pub, unsigned limit,
                                            const brisal_asn1_der_iterator *iterator) {
  // DSAPublicKey ::= INTEGER, alone in the subjectPublicKey bit string.
  return brisal_asn1_der_is_last(iterator) && get_positive(iterator, pub->y, limit);
}

int brisal_openssl_provate_key_from_der(brisal_dsa_public_key *pub, brisal_dsa_private_key *priv,
                                        unsigned limit, size_t length, const uint8_t *data) {
  // SEQUENCE { version 0, p, q, g, y, x }, as OpenSSL writes a DSA key.
  brisal_asn1_der_iterator iterator;
  brisal_asn1_der_iterator inner;
  return brisal_asn1_der_iterator_first(&iterator, length, data) ==
             BRISAL_ASN1_ITERATOR_CONSTRUCTED &&
         enter_version_0(&iterator, &inner) && next_positive(&inner, pub->p, limit) &&
         next_positive(&inner, pub->q, limit) && next_positive(&inner, pub->g, limit) &&
         next_positive(&inner, pub->y, limit) && next_positive(&inner, priv->x, limit) &&
         at_end(&inner);
}
