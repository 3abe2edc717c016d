// SPDX-License-Identifier: MIT
// A program a user of the installed gorvan library would write: read a PKCS#1
// RSA public key in DER, print its numbers through GMP, and print the
// SHA-256 of the key's canonical S-expression.
#include <brisal/brisal.h>
#include <brisal/gorvan.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: rsakey FILE\n");
    return 2;
  }
  std::FILE *file = std::fopen(argv[1], "rb");
  if (!file) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<uint8_t> der;
  int c;
  while ((c = std::getc(file)) != EOF) { der.push_back(uint8_t(c)); }
  std::fclose(file);

  brisal_rsa_public_key key;
  brisal_rsa_public_key_init(&key);
  if (!brisal_rsa_keypair_from_der(&key, nullptr, 0, der.size(), der.data())) {
    std::printf("not an RSA public key\n");
    brisal_rsa_public_key_clear(&key);
    return 1;
  }
  gmp_printf("n %ZX\ne %Zd\n", key.n, key.e);

  brisal_buffer sexp;
  brisal_buffer_init(&sexp);
  if (!brisal_rsa_keypair_to_sexp(&sexp, nullptr, &key, nullptr)) { return 1; }
  std::vector<uint8_t> context(brisal_sha256.context_size);
  uint8_t digest[32];
  char hex[64];
  brisal_sha256.init(context.data());
  brisal_sha256.update(context.data(), sexp.size, sexp.data);
  brisal_sha256.digest(context.data(), sizeof digest, digest);
  brisal_base16_encode_update(reinterpret_cast<uint8_t *>(hex), sizeof digest, digest);
  std::printf("sexp %.64s\n", hex);

  brisal_buffer_clear(&sexp);
  brisal_rsa_public_key_clear(&key);
  return 0;
}
