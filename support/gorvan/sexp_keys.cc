// Writers of RSA and DSA keys as canonical S-expressions in the SPKI key
// format: (public-key (rsa-pkcs1 (n ..) (e ..))) and the like, each number an
// atom of its big-endian two's-complement octets.
#include <brisal/gorvan.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "gorvan_internal.h"

namespace {

bool put(brisal_buffer *buffer, std::string_view text) {
  return brisal_buffer_write(buffer, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
}

// The decimal length and the colon that open a canonical atom.
bool put_length(brisal_buffer *buffer, size_t length) {
  char digits[24];
  int count = std::snprintf(digits, sizeof digits, "%zu:", length);
  return put(buffer, std::string_view(digits, size_t(count)));
}

bool put_atom(brisal_buffer *buffer, std::string_view atom) {
  return put_length(buffer, atom.size()) && put(buffer, atom);
}

// The fewest octets of x in two's complement: one more than the whole octets
// of its magnitude's bits, so that the top bit tells the sign. For a negative
// x that bound is on |x| - 1 (-128 fits one octet, -129 needs two).
size_t number_length(mpz_srcptr x) {
  if (mpz_sgn(x) >= 0) { return mpz_sizeinbase(x, 2) / 8 + 1; }
  mpz_t magnitude;
  mpz_init(magnitude);
  mpz_neg(magnitude, x);
  mpz_sub_ui(magnitude, magnitude, 1);
  size_t bits = mpz_sgn(magnitude) == 0 ? 0 : mpz_sizeinbase(magnitude, 2);
  mpz_clear(magnitude);
  return bits / 8 + 1;
}

// Appends (NAME LENGTH:OCTETS) for the number x.
bool put_number(brisal_buffer *buffer, std::string_view name, mpz_srcptr x) {
  size_t length = number_length(x);
  if (!put(buffer, "(") || !put_atom(buffer, name) || !put_length(buffer, length) ||
      !brisal_buffer_grow(buffer, length)) {
    return false;
  }
  uint8_t *dst = buffer->data + buffer->size;
  std::memset(dst, 0, length);
  if (mpz_sgn(x) > 0) {
    size_t count = (mpz_sizeinbase(x, 2) + 7) / 8;
    mpz_export(dst + length - count, nullptr, 1, 1, 1, 0, x);
  } else if (mpz_sgn(x) < 0) {
    // 2^(8 length) + x has exactly `length` octets, its top bit set.
    mpz_t complement;
    mpz_init(complement);
    mpz_setbit(complement, mp_bitcnt_t(length) * 8);
    mpz_add(complement, complement, x);
    mpz_export(dst, nullptr, 1, 1, 1, 0, complement);
    mpz_clear(complement);
  }
  buffer->size += length;
  return put(buffer, ")");
}

// Opens (public-key (ALGORITHM or (private-key (ALGORITHM.
bool put_head(brisal_buffer *buffer, bool is_private, const char *algorithm,
              std::string_view default_algorithm) {
  std::string_view name = algorithm != nullptr ? std::string_view(algorithm) : default_algorithm;
  return put(buffer, "(") && put_atom(buffer, is_private ? "private-key" : "public-key") &&
         put(buffer, "(") && put_atom(buffer, name);
}

}  // namespace

int brisal_rsa_keypair_to_sexp(brisal_buffer *buffer, const char *algorithm,
                               const brisal_rsa_public_key *pub,
                               const brisal_rsa_private_key *priv) {
  if (priv == nullptr) {
    return put_head(buffer, false, algorithm, "rsa-pkcs1") && put_number(buffer, "n", pub->n) &&
           put_number(buffer, "e", pub->e) && put(buffer, "))");
  }
  mpz_t a, b, c;
  mpz_inits(a, b, c, nullptr);
  int done = brisal_rsa_crt_values(priv, a, b, c) && put_head(buffer, true, algorithm, "rsa-pkcs1") &&
             put_number(buffer, "n", pub->n) && put_number(buffer, "e", pub->e) &&
             put_number(buffer, "d", priv->d) && put_number(buffer, "p", priv->p) &&
             put_number(buffer, "q", priv->q) && put_number(buffer, "a", a) &&
             put_number(buffer, "b", b) && put_number(buffer, "c", c) && put(buffer, "))");
  mpz_clears(a, b, c, nullptr);
  return done;
}

int brisal_dsa_keypair_to_sexp(brisal_buffer *buffer, const char *algorithm,
                               const brisal_dsa_public_key *pub,
                               const brisal_dsa_private_key *priv) {
  return put_head(buffer, priv != nullptr, algorithm, "dsa") && put_number(buffer, "p", pub->p) &&
         put_number(buffer, "q", pub->q) && put_number(buffer, "g", pub->g) &&
         put_number(buffer, "y", pub->y) &&
         (priv == nullptr || put_number(buffer, "x", priv->x)) && put(buffer, "))");
}
