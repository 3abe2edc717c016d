// keyform: RSA and DSA keys from PEM or DER files, written to standard output
// as the canonical S-expressions of the gorvan library.
#include "keyform.h"

#include <getopt.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <brisal/coding.h>
#include <brisal/gorvan.h>

#include "misc.h"

namespace {

// ---------------------------------------------------------------------------
// PEM reader
// ---------------------------------------------------------------------------

constexpr std::string_view pem_start_pattern = "-----BEGIN ";
constexpr std::string_view pem_end_pattern = "-----END ";
constexpr std::string_view pem_trailer_pattern = "-----";

// White space that may trail a BEGIN or END line: tab, line feed, vertical
// tab, form feed, carriage return and space.
constexpr std::array<uint8_t, 33> pem_ws = [] {
  std::array<uint8_t, 33> table{};
  for (size_t c : {9u, 10u, 11u, 12u, 13u, 32u}) { table[c] = 1; }
  return table;
}();

// The length of the line without its trailing white space (line end included).
size_t trimmed_length(size_t length, const uint8_t *line) {
  while (length > 0 && line[length - 1] < pem_ws.size() && pem_ws[line[length - 1]]) { --length; }
  return length;
}

bool starts_with(const uint8_t *text, std::string_view pattern) {
  return std::memcmp(text, pattern.data(), pattern.size()) == 0;
}

}  // namespace

int read_line(brisal_buffer *buffer, std::FILE *stream) {
  for (;;) {
    // The stream is ours alone: no need to take its lock for every octet.
    int c = getc_unlocked(stream);
    if (c == EOF) {
      if (std::ferror(stream)) {
        werror("Read failed: %s\n", std::strerror(errno));
        return 0;
      }
      return -1;
    }
    if (!brisal_buffer_putc(buffer, uint8_t(c))) { return 0; }
    if (c == '\n') { return 1; }
  }
}

int match_pem_start(size_t length, const uint8_t *line, size_t *type_start,
                    size_t *type_length) {
  length = trimmed_length(length, line);
  const size_t frame = pem_start_pattern.size() + pem_trailer_pattern.size();
  if (length < frame + 1 || !starts_with(line, pem_start_pattern) ||
      !starts_with(line + length - pem_trailer_pattern.size(), pem_trailer_pattern)) {
    return 0;
  }
  *type_start = pem_start_pattern.size();
  *type_length = length - frame;
  return 1;
}

int match_pem_end(size_t length, const uint8_t *line, size_t type_length,
                  const uint8_t *type_name) {
  length = trimmed_length(length, line);
  const size_t frame = pem_end_pattern.size() + pem_trailer_pattern.size();
  if (length < frame + 1 || !starts_with(line, pem_end_pattern) ||
      !starts_with(line + length - pem_trailer_pattern.size(), pem_trailer_pattern)) {
    return 0;
  }
  if (length == type_length + frame &&
      std::memcmp(line + pem_end_pattern.size(), type_name, type_length) == 0) {
    return 1;
  }
  return -1;
}

int read_pem(brisal_buffer *buffer, std::FILE *stream, pem_object *object) {
  // Skip everything up to a BEGIN line; the buffer holds one line at a time.
  for (;;) {
    brisal_buffer_reset(buffer);
    int result = read_line(buffer, stream);
    if (result != 1) { return result; }
    if (match_pem_start(buffer->size, buffer->data, &object->type_start,
                        &object->type_length)) {
      break;
    }
  }
  // Overwrite the trailer's first hyphen, so that the name is a C string.
  buffer->data[object->type_start + object->type_length] = 0;
  object->body_start = buffer->size;

  for (;;) {
    const size_t line_start = buffer->size;
    if (read_line(buffer, stream) != 1) { return 0; }
    switch (match_pem_end(buffer->size - line_start, buffer->data + line_start,
                          object->type_length, buffer->data + object->type_start)) {
      case 1:
        object->body_length = line_start - object->body_start;
        return 1;
      case -1:
        werror("PEM END line doesn't match BEGIN.\n");
        return 0;
      default:
        break;  // a body line
    }
  }
}

int decode_base64(brisal_buffer *buffer, size_t start, size_t *length) {
  brisal_base64_decode_state state;
  brisal_base64_decode_init(&state);
  // Decoding never writes more octets than it has read, so it may run in place.
  uint8_t *stretch = buffer->data + start;
  if (!brisal_base64_decode_update(&state, length, stretch, *length, stretch) ||
      !brisal_base64_decode_final(&state)) {
    werror("Invalid base64 date.\n");
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Key conversion
// ---------------------------------------------------------------------------

namespace {

// The content octets of the two algorithm identifiers' DER encodings.
// RFC 3279 §2.3.2: id-dsa, 1.2.840.10040.4.1.
constexpr std::array<uint8_t, 7> id_dsa = {0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01};
// RFC 3279 §2.3.1: rsaEncryption, 1.2.840.113549.1.1.1.
constexpr std::array<uint8_t, 9> id_rsa_encryption = {0x2a, 0x86, 0x48, 0x86, 0xf7,
                                                      0x0d, 0x01, 0x01, 0x01};

template <size_t N>
bool is_identifier(const brisal_asn1_der_iterator &oid, const std::array<uint8_t, N> &expected) {
  return oid.length == N && std::memcmp(oid.data, expected.data(), N) == 0;
}

// The DSA key of a SubjectPublicKeyInfo. `parameters` stands on the
// algorithm identifier's OBJECT IDENTIFIER, `value` on the first element
// inside the bit string. 1 when the key is in the buffer, else 0.
int convert_spki_dsa(brisal_buffer *buffer, brisal_asn1_der_iterator *parameters,
                     const brisal_asn1_der_iterator *value) {
  // RFC 3279 §2.3.2: Dss-Parms ::= SEQUENCE { p, q, g INTEGER }; we accept
  // any constructed element holding the three integers.
  if (brisal_asn1_der_iterator_next(parameters) != BRISAL_ASN1_ITERATOR_CONSTRUCTED ||
      brisal_asn1_der_decode_constructed_last(parameters) != BRISAL_ASN1_ITERATOR_PRIMITIVE) {
    return 0;
  }
  brisal_dsa_public_key pub;
  brisal_dsa_public_key_init(&pub);
  int result = 0;
  if (brisal_dsa_params_from_der_iterator(&pub, 0, parameters) &&
      brisal_dsa_public_key_from_der_iterator(&pub, 0, value)) {
    brisal_buffer_reset(buffer);
    result = brisal_dsa_keypair_to_sexp(buffer, nullptr, &pub, nullptr) > 0;
  }
  brisal_dsa_public_key_clear(&pub);
  return result;
}

// The RSA key of a SubjectPublicKeyInfo, iterators as for DSA.
int convert_spki_rsa(brisal_buffer *buffer, brisal_asn1_der_iterator *parameters,
                     const brisal_asn1_der_iterator *value) {
  // RFC 3279 §2.3.1: the parameters are a NULL, and nothing follows it.
  if (brisal_asn1_der_iterator_next(parameters) != BRISAL_ASN1_ITERATOR_PRIMITIVE ||
      parameters->type != BRISAL_ASN1_NULL || parameters->length != 0 ||
      brisal_asn1_der_iterator_next(parameters) != BRISAL_ASN1_ITERATOR_END) {
    return 0;
  }
  brisal_rsa_public_key pub;
  brisal_rsa_public_key_init(&pub);
  int result = 0;
  if (brisal_rsa_public_key_from_der_iterator(&pub, 0, value)) {
    brisal_buffer_reset(buffer);
    result = brisal_rsa_keypair_to_sexp(buffer, nullptr, &pub, nullptr) > 0;
  }
  brisal_rsa_public_key_clear(&pub);
  return result;
}

// A PKCS#1 RSA key in the buffer: the private one when `priv` (initialised)
// is given, else the public one; `refusal` is reported when the DER is not
// such a key.
int convert_rsa_key(brisal_buffer *buffer, brisal_rsa_private_key *priv, const char *refusal,
                    size_t length, const uint8_t *data) {
  brisal_rsa_public_key pub;
  brisal_rsa_public_key_init(&pub);
  int result = 0;
  if (brisal_rsa_keypair_from_der(&pub, priv, 0, length, data)) {
    brisal_buffer_reset(buffer);
    result = brisal_rsa_keypair_to_sexp(buffer, nullptr, &pub, priv);
  } else {
    werror("%s", refusal);
  }
  brisal_rsa_public_key_clear(&pub);
  return result;
}

}  // namespace

int convert_rsa_public_key(brisal_buffer *buffer, size_t length, const uint8_t *data) {
  return convert_rsa_key(buffer, nullptr, "Invalid PKCS#1 public key.\n", length, data);
}

int convert_rsa_private_key(brisal_buffer *buffer, size_t length, const uint8_t *data) {
  brisal_rsa_private_key priv;
  brisal_rsa_private_key_init(&priv);
  const int result =
      convert_rsa_key(buffer, &priv, "Invalid PKCS#1 private key.\n", length, data);
  brisal_rsa_private_key_clear(&priv);
  return result;
}

int convert_dsa_private_key(brisal_buffer *buffer, size_t length, const uint8_t *data) {
  brisal_dsa_public_key pub;
  brisal_dsa_private_key priv;
  brisal_dsa_public_key_init(&pub);
  brisal_dsa_private_key_init(&priv);
  int result = 0;
  if (brisal_openssl_provate_key_from_der(&pub, &priv, 0, length, data)) {
    brisal_buffer_reset(buffer);
    result = brisal_dsa_keypair_to_sexp(buffer, nullptr, &pub, &priv);
  } else {
    werror("Invalid OpenSSL private key.\n");
  }
  brisal_dsa_private_key_clear(&priv);
  brisal_dsa_public_key_clear(&pub);
  return result;
}

int convert_public_key(brisal_buffer *buffer, size_t length, const uint8_t *data) {
  // RFC 5280 §4.1: SubjectPublicKeyInfo ::= SEQUENCE { algorithm
  // AlgorithmIdentifier, subjectPublicKey BIT STRING }, AlgorithmIdentifier ::=
  // SEQUENCE { algorithm OBJECT IDENTIFIER, parameters ANY OPTIONAL }.
  brisal_asn1_der_iterator outer;
  brisal_asn1_der_iterator inner;
  if (brisal_asn1_der_iterator_first(&outer, length, data) != BRISAL_ASN1_ITERATOR_CONSTRUCTED ||
      outer.type != BRISAL_ASN1_SEQUENCE ||
      brisal_asn1_der_decode_constructed_last(&outer) != BRISAL_ASN1_ITERATOR_CONSTRUCTED ||
      outer.type != BRISAL_ASN1_SEQUENCE ||
      brisal_asn1_der_decode_constructed(&outer, &inner) != BRISAL_ASN1_ITERATOR_PRIMITIVE ||
      inner.type != BRISAL_ASN1_IDENTIFIER ||
      brisal_asn1_der_iterator_next(&outer) != BRISAL_ASN1_ITERATOR_PRIMITIVE ||
      outer.type != BRISAL_ASN1_BITSTRING) {
    werror("SubjectPublicKeyInfo: Invalid object.\n");
    return 0;
  }
  // Only RSA and DSA keys are DER inside the bit string (elliptic-curve and
  // Edwards keys hold a raw point), so the algorithm is looked at first.
  const bool dsa = is_identifier(inner, id_dsa);
  if (!dsa && !is_identifier(inner, id_rsa_encryption)) {
    werror("SubjectPublicKeyInfo: Unsupported algorithm.\n");
    return -1;
  }
  if (!brisal_asn1_der_decode_bitstring_last(&outer)) {
    werror("SubjectPublicKeyInfo: Invalid object.\n");
    return 0;
  }
  if (dsa) {
    if (!convert_spki_dsa(buffer, &inner, &outer)) {
      werror("SubjectPublicKeyInfo: Invalid DSA key.\n");
      return 0;
    }
  } else if (!convert_spki_rsa(buffer, &inner, &outer)) {
    werror("SubjectPublicKeyInfo: Invalid RSA key.\n");
    return 0;
  }
  return 1;
}

int write_file(const brisal_buffer *buffer, std::FILE *stream) {
  if (std::fwrite(buffer->data, 1, buffer->size, stream) < buffer->size) {
    werror("Write failed: %s.\n", std::strerror(errno));
    return 0;
  }
  return 1;
}

int convert_type(brisal_buffer *buffer, conversion_type type, size_t length,
                 const uint8_t *data) {
  int result = 0;
  switch (type) {
    case CONVERT_RSA_PRIVATE_KEY: result = convert_rsa_private_key(buffer, length, data); break;
    case CONVERT_RSA_PUBLIC_KEY: result = convert_rsa_public_key(buffer, length, data); break;
    case CONVERT_DSA_PRIVATE_KEY: result = convert_dsa_private_key(buffer, length, data); break;
    case CONVERT_PUBLIC_KEY: result = convert_public_key(buffer, length, data); break;
  }
  assert(result <= 1);
  if (result > 0) { return write_file(buffer, stdout); }
  return result;
}

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

namespace {

struct pem_type {
  std::string_view name;
  conversion_type type;
};

constexpr pem_type pem_types[] = {
    {"RSA PRIVATE KEY", CONVERT_RSA_PRIVATE_KEY},
    {"RSA PUBLIC KEY", CONVERT_RSA_PUBLIC_KEY},
    {"DSA PRIVATE KEY", CONVERT_DSA_PRIVATE_KEY},
    {"PUBLIC KEY", CONVERT_PUBLIC_KEY},
};

// The conversion for a PEM type name (exact length and case), or 0.
int find_pem_type(std::string_view name) {
  for (const pem_type &entry : pem_types) {
    if (entry.name == name) { return entry.type; }
  }
  return 0;
}

int convert_pem_file(brisal_buffer *buffer, std::FILE *stream) {
  for (;;) {
    pem_object object;
    int result = read_pem(buffer, stream, &object);
    if (result != 1) { return result == -1; }
    // The body is decoded first: an invalid body fails the run even in an
    // object of a type that is then skipped.
    if (!decode_base64(buffer, object.body_start, &object.body_length)) { return 0; }
    const char *name = reinterpret_cast<const char *>(buffer->data + object.type_start);
    const int type = find_pem_type(std::string_view(name, object.type_length));
    if (type == 0) {
      werror("Ignoring unsupported object type `%s'.\n", name);
      continue;
    }
    if (convert_type(buffer, conversion_type(type), object.body_length,
                     buffer->data + object.body_start) != 1) {
      return 0;
    }
  }
}

}  // namespace

int read_file(brisal_buffer *buffer, std::FILE *stream) {
  for (;;) {
    int c = getc_unlocked(stream);
    if (c == EOF) {
      if (std::ferror(stream)) {
        werror("Read failed: %s\n", std::strerror(errno));
        return 0;
      }
      return 1;
    }
    if (!brisal_buffer_putc(buffer, uint8_t(c))) { return 0; }
  }
}

int convert_file(brisal_buffer *buffer, std::FILE *stream, int type, int base64) {
  if (type == 0) { return convert_pem_file(buffer, stream); }
  brisal_buffer_reset(buffer);
  if (!read_file(buffer, stream)) { return 0; }
  if (base64 && !decode_base64(buffer, 0, &buffer->size)) { return 0; }
  return convert_type(buffer, conversion_type(type), buffer->size, buffer->data) == 1;
}

#ifndef KEYFORM_NO_MAIN

namespace {

enum option_result : int { OPTION_HELP = 0x300 };

constexpr char usage[] =
    "keyform [OPTIONS] [FILE ...]\n"
    "Options:\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "  --private-rsa-key   Read a PKCS#1 RSA private key in DER, not PEM.\n"
    "  --public-rsa-key    Read a PKCS#1 RSA public key in DER, not PEM.\n"
    "  --private-dsa-key   Read an OpenSSL DSA private key in DER, not PEM.\n"
    "  --public-key-info   Read an X.509 SubjectPublicKeyInfo in DER, not PEM.\n"
    "  -b, --base-64       With a key type option: the DER is base64 encoded.\n";

constexpr option options[] = {
    {"help", no_argument, nullptr, OPTION_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"private-rsa-key", no_argument, nullptr, CONVERT_RSA_PRIVATE_KEY},
    {"public-rsa-key", no_argument, nullptr, CONVERT_RSA_PUBLIC_KEY},
    {"private-dsa-key", no_argument, nullptr, CONVERT_DSA_PRIVATE_KEY},
    {"public-key-info", no_argument, nullptr, CONVERT_PUBLIC_KEY},
    {"base-64", no_argument, nullptr, 'b'},
    {nullptr, 0, nullptr, 0},
};

// Standard output is fully buffered when it is no terminal, so a failed
// write may only show when the rest is flushed: flush it here and check its
// error indicator, reporting what write_file has not reported already.
int finish_output(int status) {
  const bool reported = status != 0 && std::ferror(stdout);
  if (const int error = close_standard_output()) {
    if (!reported) { werror("Write failed: %s.\n", std::strerror(error)); }
    return 1;
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  set_write_failure_message("Write failed: %s.\n");
  int type = 0;
  int base64 = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "Vb", options, nullptr);
    if (c == -1) { break; }
    switch (c) {
      case OPTION_HELP:
        std::fputs(usage, stdout);
        return finish_output(0);
      case 'V':
        std::fputs("keyform (brisal " BRISAL_VERSION ")\n", stdout);
        return finish_output(0);
      case CONVERT_RSA_PRIVATE_KEY:
      case CONVERT_RSA_PUBLIC_KEY:
      case CONVERT_DSA_PRIVATE_KEY:
      case CONVERT_PUBLIC_KEY:
        type = c;
        break;
      case 'b':
        base64 = 1;
        break;
      default:  // getopt_long has reported the problem
        return 1;
    }
  }

  brisal_buffer buffer;
  brisal_buffer_init_realloc(&buffer, nullptr, brisal_xrealloc);
  int status = 0;
  if (optind == argc) { status = !convert_file(&buffer, stdin, type, base64); }
  for (int i = optind; i < argc && status == 0; ++i) {
    std::FILE *stream = std::fopen(argv[i], type != 0 || base64 ? "r" : "rb");
    if (stream == nullptr) { die("Failed to open `%s': %s.\n", argv[i], std::strerror(errno)); }
    status = !convert_file(&buffer, stream, type, base64);
    std::fclose(stream);
  }
  brisal_buffer_clear(&buffer);
  return finish_output(status);
}

#endif  // KEYFORM_NO_MAIN
