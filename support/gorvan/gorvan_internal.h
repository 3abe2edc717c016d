// SPDX-License-Identifier: MIT
// What gorvan's units share beyond the public header.
#pragma once

#include <brisal/gorvan.h>

// brisal_asn1_der_is_last returns whether nothing follows the element the
// iterator stands on at its level.
bool brisal_asn1_der_is_last(const brisal_asn1_der_iterator *iterator);

// brisal_rsa_crt_values sets a = d mod (p-1), b = d mod (q-1) and
// c = q^-1 mod p (RFC 8017 §3.2: exponent1, exponent2, coefficient) from
// priv's d, p and q, which a, b and c must not alias. It returns 1, or 0
// when p or q is not above 1 or q has no inverse modulo p, leaving a, b
// and c unspecified.
int brisal_rsa_crt_values(const brisal_rsa_private_key *priv, mpz_t a, mpz_t b, mpz_t c);
