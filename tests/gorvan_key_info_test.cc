// SPDX-License-Identifier: MIT
// The algorithm-tagged readers (SubjectPublicKeyInfo, PKCS#8), the SEC1 EC
// reader and the curves behind them, on keys made by the OpenSSL command
// line (tests/data/keys/kf-p256.*) and structures changed one element at a
// time; the exact numbers are checked against OpenSSL and cryptography by
// keyform_oracle_test.sh.
#include <brisal/gorvan.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gorvan_internal.h"
#include "run.h"

namespace {

const std::string keys = std::string(TEST_DATA) + "/keys/";

const uint8_t *octets(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// Builds one DER element: the tag, the length, then the content. Below 128 octets the length is a
// single octet; from there on the first octet is 0x80 plus the count of length octets that follow,
// so 300 octets of content give 82 01 2c.
std::string tlv(uint8_t tag, const std::string &content) {
  std::string out(1, char(tag));
  size_t n = content.size();
  if (n < 128) {
    out += char(n);
  } else {
    std::string length;
    // Taking the low octet and inserting it in front leaves the length big-endian without leading
    // zeros, as DER wants.
    for (; n != 0; n >>= 8) { length.insert(length.begin(), char(n & 0xff)); }
    out += char(0x80 | length.size());
    out += length;
  }
  return out + content;
}
std::string sequence(const std::string &content) { return tlv(0x30, content); }
std::string oid(const std::string &hex) { return tlv(0x06, from_hex(hex)); }

const std::string p256 = oid("2a8648ce3d030107");
const std::string p384 = oid("2b81040022");
const std::string ec_public_key = oid("2a8648ce3d0201");

// Ties brisal_key_init and brisal_key_clear to a scope, so a failing ASSERT that leaves the test
// early still releases the key. Copying is deleted because two records would otherwise clear the
// same key.
struct key_record {
  brisal_key key;
  key_record() { brisal_key_init(&key); }
  ~key_record() { brisal_key_clear(&key); }
  key_record(const key_record &) = delete;
  key_record &operator=(const key_record &) = delete;
};

struct ecc_record {
  brisal_ecc_key key;
  ecc_record() { brisal_ecc_key_init(&key); }
  ~ecc_record() { brisal_ecc_key_clear(&key); }
  ecc_record(const ecc_record &) = delete;
  ecc_record &operator=(const ecc_record &) = delete;
};

// Returns just the reader's result code; the key itself is released on return. With the default
// curve the structure has to name its own.
int read_sec1(const std::string &der, int curve = BRISAL_ECC_NONE) {
  ecc_record r;
  return brisal_ecc_private_key_from_der(&r.key, curve, der.size(), octets(der));
}

// Gives x as size raw big-endian octets, not as hex digits, with zeros in front when x is shorter.
std::string hex_number(mpz_srcptr x, size_t size) {
  std::string out(size, '\0');
  gorvan::export_unsigned(reinterpret_cast<uint8_t *>(out.data()), size, x);
  return out;
}

// P-256's order n and the coordinates of its generator, big-endian.
const std::string order = from_hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
const std::string gx = from_hex("6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296");
const std::string gy = from_hex("4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");

// The 32 octets of n + k (k small, no carry out of the last octets).
std::string order_plus(int k) {
  // The last octet of n is 0x51, so k = -1 gives 0x50 and k = 1 gives 0x52; k from -81 to 174
  // stays within that octet.
  std::string out = order;
  out[31] = char(uint8_t(out[31]) + k);
  return out;
}

TEST(gorvan_ecc, curves_have_their_generators_order) {
  // Stepping through the curves by ++ relies on their constants being consecutive. The two checks
  // after the loop take the values just outside the range tested here, which must be refused and
  // not looked up.
  for (int curve = BRISAL_ECC_SECP256R1; curve <= BRISAL_ECC_BRAINPOOLP512R1; ++curve) {
    SCOPED_TRACE(curve);
    EXPECT_TRUE(gorvan::ecc_curve_self_check(curve));
  }
  EXPECT_FALSE(gorvan::ecc_curve_self_check(BRISAL_ECC_NONE));
  EXPECT_FALSE(gorvan::ecc_curve_self_check(BRISAL_ECC_BRAINPOOLP512R1 + 1));
}

TEST(gorvan_octets, move_numbers_as_mpz_import_and_export_do) {
  // Starts at zero for the empty number and runs through lengths that do not fill a whole machine
  // word as well as those that do.
  for (size_t length = 0; length <= 80; ++length) {
    SCOPED_TRACE(length);
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i) { data[i] = char(uint8_t(i * 37 + length + (i == 0 ? 0 : 1))); }
    if (length > 2) { data[0] = data[1] = 0; }  // leading zero octets carry no value
    mpz_t ours, theirs;
    mpz_inits(ours, theirs, nullptr);
    mpz_set_ui(ours, 12345);  // replaced, whatever it held
    gorvan::import_unsigned(ours, length, octets(data));
    // GMP's own import is the reference: most significant octet first, one octet per word, no
    // unused bits.
    mpz_import(theirs, length, 1, 1, 1, 0, data.data());
    EXPECT_EQ(mpz_cmp(ours, theirs), 0);
    EXPECT_EQ(hex_number(ours, length), data);
    // Nine octets more than the number needs, which is more than one 64-bit word: the value must
    // stay at the right-hand end and the rest must be zero.
    EXPECT_EQ(hex_number(ours, length + 9).substr(9), data);
    EXPECT_EQ(hex_number(ours, length + 9).substr(0, 9), std::string(9, '\0'));
    mpz_clears(ours, theirs, nullptr);
  }
}

TEST(gorvan_ecc, checks_sec1_private_keys) {
  const std::string der = read_file(keys + "kf-p256.sec1.der");
  // The key as OpenSSL wrote it: version 1, d, [0] the curve, [1] the point.
  const std::string d = der.substr(7, 32);
  // In front of d stand two octets of SEQUENCE header, three of version and two of OCTET STRING
  // header, hence the 7 above. The point fills the last 65 octets: 04 and two coordinates of 32.
  const std::string point = der.substr(der.size() - 65);
  // Rebuilding the file from its parts proves the offsets and tlv before the rows rely on them;
  // with a wrong helper the rows that expect a refusal would pass for the wrong reason.
  ASSERT_EQ(der, sequence(tlv(0x02, "\x01") + tlv(0x04, d) + tlv(0xa0, p256) +
                          tlv(0xa1, tlv(0x03, std::string(1, '\0') + point))));
  // The version and scalar are bare contents, while params and pub are complete elements, or empty
  // to leave them out. Lengths are worked out anew, so a changed row is wrong in the place it
  // means to be.
  auto make = [](const std::string &version, const std::string &scalar, const std::string &params,
                 const std::string &pub) {
    return sequence(tlv(0x02, version) + tlv(0x04, scalar) + params + pub);
  };
  // The zero octet in front of the point is the BIT STRING's count of unused bits.
  auto pub = [](const std::string &p) { return tlv(0xa1, tlv(0x03, std::string(1, '\0') + p)); };
  const std::string curve = tlv(0xa0, p256);
  std::string compressed = point.substr(0, 33);
  // A compressed point is x behind 02 for an even y or 03 for an odd one; the parity is the low
  // bit of y's last octet, point[64].
  compressed[0] = char(2 + (point[64] & 1));
  std::string other_parity = compressed;
  // Swaps 02 and 03, which names the negated point: it lies on the curve but does not belong to d.
  other_parity[0] = char(other_parity[0] ^ 1);
  std::string off_curve = point;
  // For a given x just y and p - y are on the curve, so a changed low bit of y takes the point off
  // it.
  off_curve[64] = char(off_curve[64] ^ 1);
  const std::string generator = "\x04" + gx + gy;
  // The curve is the one the caller passes in, 0 leaving it to the structure. A curve the reader
  // does not know or explicit parameters count as unsupported; broken or contradictory content
  // counts as an invalid key. The scalar must lie in 1 to n - 1, and may be shorter than n but not
  // longer, even by a leading zero.
  const struct {
    const char *why;
    std::string der;
    int curve, result;
  } rows[] = {
      {"the key as made", der, 0, BRISAL_KEY_READ},
      {"without its point", make("\x01", d, curve, ""), 0, BRISAL_KEY_READ},
      {"with a compressed point", make("\x01", d, curve, pub(compressed)), 0, BRISAL_KEY_READ},
      {"curve named outside only", make("\x01", d, "", pub(point)), BRISAL_ECC_SECP256R1,
       BRISAL_KEY_READ},
      {"curve named twice, the same", der, BRISAL_ECC_SECP256R1, BRISAL_KEY_READ},
      {"d = n - 1", make("\x01", order_plus(-1), curve, ""), 0, BRISAL_KEY_READ},
      {"d = 1 with G", make("\x01", std::string(31, '\0') + "\x01", curve, pub(generator)), 0,
       BRISAL_KEY_READ},
      {"d = 1 in one octet", make("\x01", "\x01", curve, pub(generator)), 0, BRISAL_KEY_READ},

      {"version 0", make(std::string(1, '\0'), d, curve, pub(point)), 0, BRISAL_KEY_INVALID_KEY},
      {"version 2", make("\x02", d, curve, pub(point)), 0, BRISAL_KEY_INVALID_KEY},
      {"no curve anywhere", make("\x01", d, "", pub(point)), 0, BRISAL_KEY_INVALID_KEY},
      {"curves differ", der, BRISAL_ECC_SECP384R1, BRISAL_KEY_INVALID_KEY},
      {"unknown curve", make("\x01", d, tlv(0xa0, oid("2a8648ce3d030101")), ""), 0,
       BRISAL_KEY_UNSUPPORTED},
      {"explicit parameters", make("\x01", d, tlv(0xa0, sequence(tlv(0x02, "\x01"))), ""), 0,
       BRISAL_KEY_UNSUPPORTED},
      {"curve then another element", make("\x01", d, tlv(0xa0, p256 + tlv(0x05, "")), ""), 0,
       BRISAL_KEY_INVALID_KEY},
      {"d = 0", make("\x01", std::string(32, '\0'), curve, ""), 0, BRISAL_KEY_INVALID_KEY},
      {"d = n", make("\x01", order, curve, ""), 0, BRISAL_KEY_INVALID_KEY},
      {"d = n + 1", make("\x01", order_plus(1), curve, ""), 0, BRISAL_KEY_INVALID_KEY},
      {"d longer than n", make("\x01", std::string(1, '\0') + d, curve, ""), 0,
       BRISAL_KEY_INVALID_KEY},
      {"d empty", make("\x01", "", curve, ""), 0, BRISAL_KEY_INVALID_KEY},
      {"point not on the curve", make("\x01", d, curve, pub(off_curve)), 0, BRISAL_KEY_INVALID_KEY},
      {"point of another key", make("\x01", d, curve, pub(generator)), 0, BRISAL_KEY_INVALID_KEY},
      {"compressed point of the other parity", make("\x01", d, curve, pub(other_parity)), 0,
       BRISAL_KEY_INVALID_KEY},
      {"point at infinity", make("\x01", d, curve, pub(std::string(1, '\0'))), 0,
       BRISAL_KEY_INVALID_KEY},
      {"hybrid point", make("\x01", d, curve, pub("\x06" + point.substr(1))), 0,
       BRISAL_KEY_INVALID_KEY},
      {"point one octet short", make("\x01", d, curve, pub(point.substr(0, 64))), 0,
       BRISAL_KEY_INVALID_KEY},
      {"point with unused bits", make("\x01", d, curve, tlv(0xa1, tlv(0x03, "\x01" + point))), 0,
       BRISAL_KEY_INVALID_KEY},
      {"point before curve", make("\x01", d, pub(point) + curve, ""), 0, BRISAL_KEY_INVALID_KEY},
      {"an element after the point", make("\x01", d, curve, pub(point) + tlv(0x05, "")), 0,
       BRISAL_KEY_INVALID_KEY},
      {"an octet after the SEQUENCE", der + std::string(1, '\0'), 0, BRISAL_KEY_INVALID_KEY},
      {"a SET", tlv(0x31, der.substr(2)), 0, BRISAL_KEY_INVALID_KEY},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(read_sec1(row.der, row.curve), row.result);
  }
  // d = n - 1 gives -G = (gx, p - gy): the generator's x.
  ecc_record r;
  // This structure holds no point, so the x compared below must have been computed from d by the
  // reader.
  const std::string last = make("\x01", order_plus(-1), curve, "");
  ASSERT_EQ(brisal_ecc_private_key_from_der(&r.key, 0, last.size(), octets(last)), BRISAL_KEY_READ);
  EXPECT_EQ(hex_number(r.key.x, 32), gx);
}

// Every proper prefix of a valid structure is refused by its reader, and
// none is read as a key.
TEST(gorvan_key_info, refuses_every_truncation) {
  for (const char *file : {"kf-p256.pkcs8.der", "kf-p384.pkcs8.der", "kf-rsa512-e3.pkcs8.der",
                           "kf-dsa1024.pkcs8.der"}) {
    SCOPED_TRACE(file);
    const std::string der = read_file(keys + file);
    // Length 0 is included and the full length is not. A new record for each attempt keeps one
    // prefix from seeing what another left behind.
    for (size_t length = 0; length < der.size(); ++length) {
      key_record r;
      ASSERT_NE(brisal_private_key_info_from_der(&r.key, 0, length, octets(der)), BRISAL_KEY_READ)
          << length;
    }
    // The complete structure must still be read; otherwise a reader that refuses everything would
    // pass the loop above.
    key_record whole;
    EXPECT_EQ(brisal_private_key_info_from_der(&whole.key, 0, der.size(), octets(der)),
              BRISAL_KEY_READ);
    EXPECT_EQ(whole.key.is_private, 1);
  }
  for (const char *file : {"kf-p256.spki.der", "kf-p384.spki.der", "kf-rsa512-e3.spki.der"}) {
    SCOPED_TRACE(file);
    const std::string der = read_file(keys + file);
    for (size_t length = 0; length < der.size(); ++length) {
      key_record r;
      ASSERT_NE(brisal_public_key_info_from_der(&r.key, 0, length, octets(der)), BRISAL_KEY_READ)
          << length;
    }
  }
  const std::string sec1 = read_file(keys + "kf-p256.sec1.der");
  for (size_t length = 0; length < sec1.size(); ++length) {
    // The substr copy ends exactly where its stated length does, unlike the prefixes above, which
    // point into the whole file.
    ASSERT_NE(read_sec1(sec1.substr(0, length)), BRISAL_KEY_READ) << length;
  }
}

TEST(gorvan_key_info, reads_pkcs8_ec_keys) {
  const std::string sec1 = read_file(keys + "kf-p256.sec1.der");
  // Keeps version and d (3 + 34 octets after the SEQUENCE header), skips the 12 octets of the [0]
  // curve element, and keeps the point. The new SEQUENCE gets the shorter length.
  const std::string without_curve =
      sequence(sec1.substr(2, 3 + 34) + sec1.substr(2 + 3 + 34 + 12));
  auto pkcs8 = [](const std::string &version, const std::string &algorithm, const std::string &key) {
    return sequence(tlv(0x02, version) + sequence(algorithm) + tlv(0x04, key));
  };
  // Spelled with a count because the literal "\0" would turn into an empty string, and the version
  // needs one zero octet of content.
  const std::string zero(1, '\0');
  // The expected algorithm tells how far the reader came: faults in the outer structure leave it
  // at NONE, while a bad or unsupported curve or inner key is reported with ECC already recorded.
  const struct {
    const char *why;
    std::string der;
    int result, algorithm;
  } rows[] = {
      {"as OpenSSL writes it", read_file(keys + "kf-p256.pkcs8.der"), BRISAL_KEY_READ, BRISAL_KEY_ECC},
      {"curve in both places", pkcs8(zero, ec_public_key + p256, sec1), BRISAL_KEY_READ,
       BRISAL_KEY_ECC},
      {"curve in the ECPrivateKey only", pkcs8(zero, ec_public_key, sec1), BRISAL_KEY_READ,
       BRISAL_KEY_ECC},
      {"curve in the AlgorithmIdentifier only", pkcs8(zero, ec_public_key + p256, without_curve),
       BRISAL_KEY_READ, BRISAL_KEY_ECC},
      {"curves differ", pkcs8(zero, ec_public_key + p384, sec1), BRISAL_KEY_INVALID_KEY,
       BRISAL_KEY_ECC},
      {"no curve at all", pkcs8(zero, ec_public_key, without_curve), BRISAL_KEY_INVALID_KEY,
       BRISAL_KEY_ECC},
      {"unknown curve", pkcs8(zero, ec_public_key + oid("2a8648ce3d030101"), sec1),
       BRISAL_KEY_UNSUPPORTED, BRISAL_KEY_ECC},
      {"NULL parameters", pkcs8(zero, ec_public_key + tlv(0x05, ""), sec1), BRISAL_KEY_UNSUPPORTED,
       BRISAL_KEY_ECC},
      {"unknown algorithm", pkcs8(zero, oid("2a03"), sec1), BRISAL_KEY_UNSUPPORTED, BRISAL_KEY_NONE},
      {"version 2", pkcs8("\x02", ec_public_key + p256, sec1), BRISAL_KEY_INVALID_OBJECT,
       BRISAL_KEY_NONE},
      {"negative version", pkcs8("\xff", ec_public_key + p256, sec1), BRISAL_KEY_INVALID_OBJECT,
       BRISAL_KEY_NONE},
      {"key not in an OCTET STRING",
       sequence(tlv(0x02, zero) + sequence(ec_public_key + p256) + sec1),
       BRISAL_KEY_INVALID_OBJECT, BRISAL_KEY_NONE},
      {"ECPrivateKey with an octet after it", pkcs8(zero, ec_public_key + p256, sec1 + zero),
       BRISAL_KEY_INVALID_KEY, BRISAL_KEY_ECC},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.why);
    key_record r;
    EXPECT_EQ(brisal_private_key_info_from_der(&r.key, 0, row.der.size(), octets(row.der)),
              row.result);
    EXPECT_EQ(r.key.algorithm, row.algorithm);
  }
}

TEST(gorvan_key_info, writes_keys_in_both_vocabularies) {
  // RSA with p = 3, q = 11 (p < q), e = 3, d = 7: u = 3^-1 mod 11 = 4; and
  // with the primes the other way round, u is the record's c.
  key_record r;
  // The record is filled by hand, so no reader is involved. The numbers agree with each other: a =
  // 7 mod 2 = 1, b = 7 mod 10 = 7, and c = 11^-1 mod 3 = 2. The modulus 33 prints as "!".
  r.key.algorithm = BRISAL_KEY_RSA;
  r.key.is_private = 1;
  mpz_set_ui(r.key.rsa.n, 33);
  mpz_set_ui(r.key.rsa.e, 3);
  mpz_set_ui(r.key.rsa_private.d, 7);
  mpz_set_ui(r.key.rsa_private.p, 3);
  mpz_set_ui(r.key.rsa_private.q, 11);
  mpz_set_ui(r.key.rsa_private.a, 1);
  mpz_set_ui(r.key.rsa_private.b, 7);
  mpz_set_ui(r.key.rsa_private.c, 2);
  const std::string gcrypt =
      "(11:private-key(3:rsa(1:n1:!)(1:e1:\x03)(1:d1:\x07)(1:p1:\x03)(1:q1:\x0b)(1:u1:\x04)))";
  const std::string spki = "(11:private-key(9:rsa-pkcs1(1:n1:!)(1:e1:\x03)(1:d1:\x07)(1:p1:\x03)"
                           "(1:q1:\x0b)(1:a1:\x01)(1:b1:\x07)(1:c1:\x02)))";
  brisal_buffer out;
  brisal_buffer_init(&out);
  ASSERT_EQ(brisal_key_to_sexp(&out, BRISAL_SEXP_GCRYPT, &r.key), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data), out.size), gcrypt);
  // The comparison takes the whole buffer, so the previous expression has to go first.
  brisal_buffer_reset(&out);
  ASSERT_EQ(brisal_key_to_sexp(&out, BRISAL_SEXP_SPKI, &r.key), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data), out.size), spki);
  // After the swap the same text is expected again: the gcrypt form puts the smaller prime first,
  // whichever way round the record holds them. It has no a or b, so these can stay as they were.
  mpz_swap(r.key.rsa_private.p, r.key.rsa_private.q);
  mpz_set_ui(r.key.rsa_private.c, 4);  // q^-1 mod p, with p = 11, q = 3
  brisal_buffer_reset(&out);
  ASSERT_EQ(brisal_key_to_sexp(&out, BRISAL_SEXP_GCRYPT, &r.key), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data), out.size), gcrypt);
  // The private numbers are still in the record; the flag alone decides that just n and e are
  // written.
  r.key.is_private = 0;
  brisal_buffer_reset(&out);
  ASSERT_EQ(brisal_key_to_sexp(&out, BRISAL_SEXP_GCRYPT, &r.key), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out.data), out.size),
            "(10:public-key(3:rsa(1:n1:!)(1:e1:\x03)))");
  // A record without an algorithm has no form to write, and the writer answers 0.
  r.key.algorithm = BRISAL_KEY_NONE;
  EXPECT_EQ(brisal_key_to_sexp(&out, BRISAL_SEXP_SPKI, &r.key), 0);
  brisal_buffer_clear(&out);
}

}  // namespace
