// SPDX-License-Identifier: MIT
#include <brisal/hash.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hash_internal.h"
#include "run.h"
#include "vectors.h"

namespace {

// One way of computing a hash: its descriptor with a given block function.
// `select` makes the descriptor use it, `reset` returns to the choice by
// processor; both are empty for a hash with one path.
struct hash_path {
  std::string label;
  const brisal_hash *hash;
  std::function<void()> select, reset;
};

// The descriptor run by processor, then with each block function of the
// family's table that this processor runs.
template <const auto &table>
void add_paths(std::vector<hash_path> &paths, const brisal_hash &hash) {
  using dispatch = brisal_dispatch<table>;
  auto reset = [] { dispatch::use(nullptr); };
  paths.push_back({std::string(hash.name) + " by processor", &hash, reset, reset});
  for (const auto &path : table) {
    if (brisal_path_supported(path)) {
      auto function = path.function;
      paths.push_back({std::string(hash.name) + " " + path.name, &hash,
                       [function] { dispatch::use(function); }, reset});
    } else {
      std::printf("this processor has no %s %s: path not tested\n", hash.name, path.name);
    }
  }
}

std::vector<hash_path> paths_of(const brisal_hash &hash) {
  const brisal_hash *h = &hash;
  std::vector<hash_path> paths;
  if (h == &brisal_md5) {
    paths.push_back({"md5", &brisal_md5, {}, {}});
  } else if (h == &brisal_sha1) {
    add_paths<brisal_sha1_paths>(paths, hash);
  } else if (h == &brisal_sha256 || h == &brisal_sha224) {
    add_paths<brisal_sha256_paths>(paths, hash);
  } else if (h == &brisal_sha384 || h == &brisal_sha512 || h == &brisal_sha512_224 ||
             h == &brisal_sha512_256) {
    add_paths<brisal_sha512_paths>(paths, hash);
  } else if (h == &brisal_blake2b) {
    add_paths<brisal_blake2b_paths>(paths, hash);
  } else if (h == &brisal_blake2s) {
    add_paths<brisal_blake2s_paths>(paths, hash);
  } else {
    add_paths<brisal_keccak_paths>(paths, hash);
  }
  return paths;
}

std::vector<hash_path> all_paths() {
  std::vector<hash_path> paths;
  for (const brisal_hash *const *hash = brisal_hashes; *hash != nullptr; ++hash) {
    for (auto &path : paths_of(**hash)) { paths.push_back(path); }
  }
  return paths;
}

// Makes the descriptor run `path`'s block function while it lives.
struct path_in_use {
  explicit path_in_use(const hash_path &path) : reset(path.reset) {
    if (path.select) { path.select(); }
  }
  ~path_in_use() {
    if (reset) { reset(); }
  }
  std::function<void()> reset;
};

const uint8_t *octets(const std::string &text) {
  return reinterpret_cast<const uint8_t *>(text.data());
}

// A context from the descriptor, kept between calls.
struct context {
  explicit context(const brisal_hash &h) : hash(h), storage(h.context_size) {
    hash.init(storage.data());
  }
  void update(const std::string &data, size_t from = 0, size_t length = std::string::npos) {
    length = std::min(length, data.size() - from);
    hash.update(storage.data(), length, octets(data) + from);
  }
  std::string digest(size_t length) {
    std::string out(length, '\0');
    hash.digest(storage.data(), length, reinterpret_cast<uint8_t *>(out.data()));
    return out;
  }
  std::string digest() { return digest(hash.digest_size); }
  const brisal_hash &hash;
  std::vector<uint8_t> storage;
};

// The digest of `message` fed in pieces of `step` octets (0: one call), by
// the block function that is in use.
std::string digest_of(const hash_path &path, const std::string &message, size_t step = 0) {
  context ctx(*path.hash);
  if (step == 0) {
    ctx.update(message);
  } else {
    for (size_t i = 0; i < message.size(); i += step) { ctx.update(message, i, step); }
  }
  return to_hex(ctx.digest());
}

// The message of a CAVP-style case: Len is in bits, and Len = 0 comes with
// Msg = 00; without Len, the whole of Msg.
std::string message_of(const vector_case &row) {
  if (!row.count("Len")) { return from_hex(row.at("Msg")); }  // variable-output files
  size_t bits = std::stoul(row.at("Len"));
  std::string message = from_hex(row.at("Msg"));
  return message.substr(0, bits / 8);
}

std::string describe(const hash_path &path, const vector_case &row) {
  return path.label + ", Len = " + row.at("Len");
}

void check_vector_file(const brisal_hash &hash, const std::string &file, const char *key) {
  std::vector<vector_case> rows = read_vectors(std::string(TEST_DATA) + "/" + file);
  ASSERT_GT(rows.size(), 0u);
  for (const auto &path : paths_of(hash)) {
    path_in_use guard(path);
    for (const auto &row : rows) {
      SCOPED_TRACE(file + ": " + describe(path, row));
      EXPECT_EQ(digest_of(path, message_of(row)), row.at(key));
    }
  }
}

}  // namespace

TEST(brisal_hash, descriptors_and_their_list) {
  const struct {
    const brisal_hash *hash;
    const char *name;
    size_t digest_size, block_size;
  } rows[] = {{&brisal_md5, "md5", 16, 64},
              {&brisal_sha1, "sha1", 20, 64},
              {&brisal_sha256, "sha256", 32, 64},
              {&brisal_sha224, "sha224", 28, 64},
              {&brisal_sha384, "sha384", 48, 128},
              {&brisal_sha512, "sha512", 64, 128},
              {&brisal_sha512_224, "sha512-224", 28, 128},
              {&brisal_sha512_256, "sha512-256", 32, 128},
              {&brisal_sha3_224, "sha3-224", 28, 144},
              {&brisal_sha3_256, "sha3-256", 32, 136},
              {&brisal_sha3_384, "sha3-384", 48, 104},
              {&brisal_sha3_512, "sha3-512", 64, 72},
              {&brisal_blake2b, "blake2b", 64, 128},
              {&brisal_blake2s, "blake2s", 32, 64}};
  size_t i = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(brisal_hashes[i++], row.hash);
    EXPECT_STREQ(row.hash->name, row.name);
    EXPECT_EQ(row.hash->digest_size, row.digest_size);
    EXPECT_EQ(row.hash->block_size, row.block_size);
    EXPECT_GE(row.hash->context_size, row.digest_size);
  }
  EXPECT_EQ(brisal_hashes[i], nullptr);
}

TEST(brisal_hash, rfc1321_suite) { check_vector_file(brisal_md5, "rfc-1321.txt", "MD"); }

TEST(brisal_hash, cavp_sha1) {
  check_vector_file(brisal_sha1, "SHA1ShortMsg.rsp", "MD");
  check_vector_file(brisal_sha1, "SHA1LongMsg.rsp", "MD");
}

TEST(brisal_hash, cavp_sha256) {
  check_vector_file(brisal_sha256, "SHA256ShortMsg.rsp", "MD");
  check_vector_file(brisal_sha256, "SHA256LongMsg.rsp", "MD");
}

TEST(brisal_hash, cavp_sha2_and_sha3_short_messages) {
  // NIST CAVP byte-oriented short-message files of SHAVS and SHA3VS.
  const struct {
    const brisal_hash *hash;
    const char *file;
  } rows[] = {{&brisal_sha224, "SHA224ShortMsg.rsp"},     {&brisal_sha384, "SHA384ShortMsg.rsp"},
              {&brisal_sha512, "SHA512ShortMsg.rsp"},     {&brisal_sha512_224, "SHA512_224ShortMsg.rsp"},
              {&brisal_sha512_256, "SHA512_256ShortMsg.rsp"}, {&brisal_sha3_224, "SHA3_224ShortMsg.rsp"},
              {&brisal_sha3_256, "SHA3_256ShortMsg.rsp"}, {&brisal_sha3_384, "SHA3_384ShortMsg.rsp"},
              {&brisal_sha3_512, "SHA3_512ShortMsg.rsp"}};
  for (const auto &row : rows) { check_vector_file(*row.hash, row.file, "MD"); }
}

TEST(brisal_hash, blake2_vectors) {
  // The BLAKE2 files of python3-cryptography-vectors; their "abc" lines are
  // the examples of RFC 7693 appendices A and B.
  check_vector_file(brisal_blake2b, "blake2b.txt", "MD");
  check_vector_file(brisal_blake2s, "blake2s.txt", "MD");
}

TEST(brisal_hash, cavp_monte_carlo) {
  // SHAVS §6.4: MD[i] = H(MD[i-3] || MD[i-2] || MD[i-1]) for i from 3 to
  // 1002, starting from three copies of the seed; each checkpoint is
  // MD[1002] and seeds the next.
  const struct {
    const brisal_hash *hash;
    const char *file;
  } rows[] = {{&brisal_sha1, "SHA1Monte.rsp"},          {&brisal_sha256, "SHA256Monte.rsp"},
              {&brisal_sha224, "SHA224Monte.rsp"},        {&brisal_sha384, "SHA384Monte.rsp"},
              {&brisal_sha512, "SHA512Monte.rsp"},        {&brisal_sha512_224, "SHA512_224Monte.rsp"},
              {&brisal_sha512_256, "SHA512_256Monte.rsp"}};
  for (const auto &row : rows) {
    std::vector<vector_case> cases = read_vectors(std::string(TEST_DATA) + "/" + row.file);
    ASSERT_GT(cases.size(), 1u);
    for (const auto &path : paths_of(*row.hash)) {
      SCOPED_TRACE(path.label);
      path_in_use guard(path);
      context ctx(*path.hash);
      std::string seed = from_hex(cases.at(0).at("Seed"));
      for (size_t j = 1; j < cases.size(); ++j) {
        std::string md[3] = {seed, seed, seed};
        for (int i = 3; i < 1003; ++i) {
          ctx.update(md[0] + md[1] + md[2]);
          md[0] = md[1];
          md[1] = md[2];
          md[2] = ctx.digest();
        }
        seed = md[2];
        EXPECT_EQ(to_hex(seed), cases[j].at("MD")) << "COUNT = " << cases[j].at("COUNT");
      }
    }
  }
}

TEST(brisal_hash, fips180_examples) {
  std::vector<vector_case> rows = read_vectors(std::string(TEST_DATA) + "/fips180-examples.txt");
  ASSERT_EQ(rows.size(), 3u);
  for (const auto &row : rows) {
    std::string message;
    for (size_t i = 0, n = std::stoul(row.at("Repeat")); i < n; ++i) { message += row.at("Text"); }
    for (const char *key : {"SHA1", "SHA256"}) {
      const brisal_hash &hash = std::string(key) == "SHA1" ? brisal_sha1 : brisal_sha256;
      for (const auto &path : paths_of(hash)) {
        path_in_use guard(path);
        SCOPED_TRACE(path.label + ": " + row.at("Text") + " x " + row.at("Repeat"));
        EXPECT_EQ(digest_of(path, message), row.at(key));
        // The million-octet message also in odd-sized pieces.
        EXPECT_EQ(digest_of(path, message, 1000 + 7), row.at(key));
      }
    }
  }
}

TEST(brisal_hash, block_boundaries_in_every_split) {
  // Messages around the block boundaries, digests from Python's hashlib: in
  // one call, octet by octet, in pieces of 63 octets, and cut in two at
  // every offset.
  const struct {
    const brisal_hash *hash;
    const char *file, *key;
  } hashes[] = {{&brisal_md5, "hash-boundaries.txt", "MD5"},
                {&brisal_sha1, "hash-boundaries.txt", "SHA1"},
                {&brisal_sha256, "hash-boundaries.txt", "SHA256"},
                {&brisal_sha224, "hash-family.txt", "SHA224"},
                {&brisal_sha384, "hash-family.txt", "SHA384"},
                {&brisal_sha512, "hash-family.txt", "SHA512"},
                {&brisal_sha512_224, "hash-family.txt", "SHA512_224"},
                {&brisal_sha512_256, "hash-family.txt", "SHA512_256"},
                {&brisal_sha3_224, "hash-family.txt", "SHA3_224"},
                {&brisal_sha3_256, "hash-family.txt", "SHA3_256"},
                {&brisal_sha3_384, "hash-family.txt", "SHA3_384"},
                {&brisal_sha3_512, "hash-family.txt", "SHA3_512"},
                {&brisal_blake2b, "hash-family.txt", "BLAKE2b"},
                {&brisal_blake2s, "hash-family.txt", "BLAKE2s"}};
  std::map<std::string, std::vector<vector_case>> files;
  for (const auto &h : hashes) {
    std::vector<vector_case> &rows = files[h.file];
    if (rows.empty()) { rows = read_vectors(std::string(TEST_DATA) + "/" + h.file); }
    ASSERT_GT(rows.size(), 100u);
    for (const auto &path : paths_of(*h.hash)) {
      path_in_use guard(path);
      for (const auto &row : rows) {
        SCOPED_TRACE(describe(path, row));
        std::string message = message_of(row);
        const std::string &expected = row.at(h.key);
        EXPECT_EQ(digest_of(path, message), expected);
        EXPECT_EQ(digest_of(path, message, 1), expected);
        EXPECT_EQ(digest_of(path, message, 63), expected);
        if (message.size() > 300) { continue; }
        for (size_t cut = 0; cut <= message.size(); ++cut) {
          context ctx(*path.hash);
          ctx.update(message, 0, cut);
          ctx.update(message, cut);
          ASSERT_EQ(to_hex(ctx.digest()), expected) << "cut at " << cut;
        }
      }
    }
  }
}

TEST(brisal_hash, short_digest_and_reuse) {
  // digest with a shorter length writes a prefix and nothing more; the
  // context then serves a new message without init.
  for (const auto &path : all_paths()) {
    SCOPED_TRACE(path.label);
    path_in_use guard(path);
    const std::string first = "first message, long enough to fill more than one block of "
                              "sixty-four octets";
    const std::string second = "abc";
    std::string full_first = digest_of(path, first);
    std::string full_second = digest_of(path, second);
    std::string empty = digest_of(path, "");
    context ctx(*path.hash);
    for (size_t length = 0; length <= path.hash->digest_size; ++length) {
      SCOPED_TRACE(length);
      ctx.update(first);
      std::string out(path.hash->digest_size + 1, '\x5a');
      path.hash->digest(ctx.storage.data(), length, reinterpret_cast<uint8_t *>(out.data()));
      EXPECT_EQ(to_hex(out.substr(0, length)), full_first.substr(0, 2 * length));
      EXPECT_EQ(out.substr(length), std::string(out.size() - length, '\x5a'));
      ctx.update(second);
      EXPECT_EQ(to_hex(ctx.digest()), full_second);
      // Right after digest: the empty message.
      EXPECT_EQ(to_hex(ctx.digest()), empty);
    }
  }
}

TEST(brisal_hash, block_functions_agree_over_many_blocks) {
  // The accelerated functions keep the state in registers from block to
  // block: run them over many blocks at once, from a random state and at an
  // odd address, against the portable ones.
  std::mt19937 random(7);
  std::vector<uint8_t> data(64 * 37 + 1);
  for (auto &octet : data) { octet = uint8_t(random()); }
  const struct {
    const char *label;
    size_t words;
    std::span<const brisal_path<brisal_compress_func>> paths;
  } families[] = {{"sha1", 5, brisal_sha1_paths}, {"sha256", 8, brisal_sha256_paths}};
  for (const auto &family : families) {
    for (const auto &path : family.paths.subspan(1)) {
      if (!brisal_path_supported(path)) { continue; }
      SCOPED_TRACE(std::string(family.label) + " " + path.name);
      for (size_t blocks : {1u, 2u, 3u, 37u}) {
        uint32_t expected[8], actual[8];
        for (size_t i = 0; i < family.words; ++i) { expected[i] = actual[i] = uint32_t(random()); }
        family.paths[0].function(expected, blocks, data.data() + 1);
        path.function(actual, blocks, data.data() + 1);
        for (size_t i = 0; i < family.words; ++i) { EXPECT_EQ(actual[i], expected[i]) << blocks; }
      }
    }
  }
}

TEST(brisal_hash, direct_functions) {
  // "abc" of RFC 1321 §A.5 and FIPS 180-2 §A.1 and §B.1, fed in two calls.
  const uint8_t ab[] = {'a', 'b'}, c[] = {'c'};
  uint8_t out[32];
  brisal_md5_ctx md5;
  brisal_md5_init(&md5);
  brisal_md5_update(&md5, 2, ab);
  brisal_md5_update(&md5, 1, c);
  brisal_md5_digest(&md5, 16, out);
  EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), 16)),
            "900150983cd24fb0d6963f7d28e17f72");
  brisal_sha1_ctx sha1;
  brisal_sha1_init(&sha1);
  brisal_sha1_update(&sha1, 0, nullptr);
  brisal_sha1_update(&sha1, 2, ab);
  brisal_sha1_update(&sha1, 1, c);
  brisal_sha1_digest(&sha1, 20, out);
  EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), 20)),
            "a9993e364706816aba3e25717850c26c9cd0d89d");
  brisal_sha256_ctx sha256;
  brisal_sha256_init(&sha256);
  brisal_sha256_update(&sha256, 2, ab);
  brisal_sha256_update(&sha256, 1, c);
  brisal_sha256_digest(&sha256, 32, out);
  EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), 32)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

namespace {

// SHAKE's output for `message`: absorbed in pieces cut at random, squeezed
// in `output_length` octets in random pieces (one piece when `pieces` is
// false).
std::string shake_of(void (*init)(brisal_shake_ctx *), const std::string &message,
                     size_t output_length, std::mt19937 &random, bool pieces) {
  brisal_shake_ctx ctx;
  init(&ctx);
  for (size_t at = 0; at < message.size();) {
    size_t step = pieces ? std::min(message.size() - at, size_t(random() % 300)) : message.size();
    brisal_shake_absorb(&ctx, step, octets(message) + at);
    at += step;
  }
  std::string out(output_length, '\0');
  for (size_t at = 0; at < output_length;) {
    size_t step = pieces ? std::min(output_length - at, size_t(random() % 400)) : output_length;
    brisal_shake_squeeze(&ctx, step, reinterpret_cast<uint8_t *>(out.data()) + at);
    at += step;
  }
  return to_hex(out);
}

}  // namespace

TEST(brisal_hash, shake_vectors_in_pieces) {
  // CAVP SHA3VS short-message and variable-output files and hashlib's
  // 300-octet outputs: one absorb and one squeeze, and random pieces of
  // both, which continue one stream.
  const struct {
    void (*init)(brisal_shake_ctx *);
    const char *file, *key;
  } rows[] = {{brisal_shake128_init, "SHAKE128ShortMsg.rsp", "Output"},
              {brisal_shake256_init, "SHAKE256ShortMsg.rsp", "Output"},
              {brisal_shake128_init, "SHAKE128VariableOut.rsp", "Output"},
              {brisal_shake256_init, "SHAKE256VariableOut.rsp", "Output"},
              {brisal_shake128_init, "hash-family.txt", "SHAKE128"},
              {brisal_shake256_init, "hash-family.txt", "SHAKE256"}};
  std::mt19937 random(12);
  for (const auto &path : paths_of(brisal_sha3_256)) {
    path_in_use guard(path);
    for (const auto &row : rows) {
      std::vector<vector_case> cases = read_vectors(std::string(TEST_DATA) + "/" + row.file);
      ASSERT_GT(cases.size(), 100u) << row.file;
      for (const auto &c : cases) {
        SCOPED_TRACE(path.label + ": " + row.file + ", Msg = " + c.at("Msg"));
        std::string message = message_of(c);
        const std::string &expected = c.at(row.key);
        EXPECT_EQ(shake_of(row.init, message, expected.size() / 2, random, false), expected);
        EXPECT_EQ(shake_of(row.init, message, expected.size() / 2, random, true), expected);
      }
    }
  }
}

TEST(brisal_hash, blake2_digest_sizes) {
  // BLAKE2 with a shorter digest in the parameter block is another hash,
  // not a prefix: BLAKE2b-256 and BLAKE2s-128 against hashlib.
  std::vector<vector_case> rows = read_vectors(std::string(TEST_DATA) + "/hash-family.txt");
  ASSERT_GT(rows.size(), 100u);
  for (const auto &row : rows) {
    SCOPED_TRACE("Len = " + row.at("Len"));
    std::string message = message_of(row);
    uint8_t out[32];
    brisal_blake2b_ctx b;
    brisal_blake2b_init_size(&b, 32);
    brisal_blake2b_update(&b, message.size() / 2, octets(message));
    brisal_blake2b_update(&b, message.size() - message.size() / 2, octets(message) + message.size() / 2);
    brisal_blake2b_digest(&b, 32, out);
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), 32)), row.at("BLAKE2b_256"));
    brisal_blake2s_ctx s;
    brisal_blake2s_init_size(&s, 16);
    brisal_blake2s_update(&s, message.size(), octets(message));
    brisal_blake2s_digest(&s, 16, out);
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), 16)), row.at("BLAKE2s_128"));
    // The context starts again with the same size.
    brisal_blake2s_update(&s, message.size(), octets(message));
    brisal_blake2s_digest(&s, 16, out);
    EXPECT_EQ(to_hex(std::string(reinterpret_cast<char *>(out), 16)), row.at("BLAKE2s_128"));
  }
}

TEST(brisal_hash, direct_functions_of_the_new_families) {
  // "abc" of FIPS 180-2 §C.1, of FIPS 202's SHAKE256 example digests (here
  // from hashlib) and RFC 7693 appendix A, fed in two calls.
  const uint8_t ab[] = {'a', 'b'}, c[] = {'c'};
  uint8_t out[64];
  auto hex = [&](size_t n) { return to_hex(std::string(reinterpret_cast<char *>(out), n)); };
  brisal_sha512_ctx sha512;
  brisal_sha512_init(&sha512);
  brisal_sha512_update(&sha512, 2, ab);
  brisal_sha512_update(&sha512, 1, c);
  brisal_sha512_digest(&sha512, 64, out);
  EXPECT_EQ(hex(64),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
            "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  brisal_shake_ctx shake;
  brisal_shake256_init(&shake);
  brisal_shake_absorb(&shake, 2, ab);
  brisal_shake_absorb(&shake, 0, nullptr);
  brisal_shake_absorb(&shake, 1, c);
  brisal_shake_squeeze(&shake, 10, out);
  brisal_shake_squeeze(&shake, 22, out + 10);
  EXPECT_EQ(hex(32), "483366601360a8771c6863080cc4114d8db44530f8f1e1ee4f94ea37e78b5739");
  brisal_blake2b_ctx blake2b;
  brisal_blake2b_init(&blake2b);
  brisal_blake2b_update(&blake2b, 2, ab);
  brisal_blake2b_update(&blake2b, 1, c);
  brisal_blake2b_digest(&blake2b, 64, out);
  EXPECT_EQ(hex(64),
            "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d1"
            "7d87c5392aab792dc252d5de4533cc9518d38aa8dbf1925ab92386edd4009923");
}

namespace {

// Random words for a starting state.
template <typename Word, size_t n>
void randomize(Word (&words)[n], std::mt19937_64 &random) {
  for (auto &word : words) { word = Word(random()); }
}

// A BLAKE2 family's accelerated rows against its portable one: runs of
// whole blocks and a final short block, the counter near a carry.
template <const auto &table, typename Word>
void check_blake2_paths(const char *family, const uint8_t *data, std::mt19937_64 &random) {
  constexpr Word block = 16 * sizeof(Word);
  for (const auto &path : std::span(table).subspan(1)) {
    if (!brisal_path_supported(path)) { continue; }
    SCOPED_TRACE(std::string(family) + " " + path.name);
    for (size_t blocks : {1u, 2u, 37u}) {
      for (bool last : {false, true}) {
        Word expected[8], actual[8], t_expected[2] = {Word(~Word(0) - 3 * block), 5}, t_actual[2];
        randomize(expected, random);
        std::memcpy(actual, expected, sizeof actual);
        std::memcpy(t_actual, t_expected, sizeof t_actual);
        size_t n = last ? 1 : blocks;
        Word increment = last ? Word(block / 2 + 1) : block;
        table[0].function(expected, t_expected, n, data, increment, last);
        path.function(actual, t_actual, n, data, increment, last);
        EXPECT_EQ(std::memcmp(actual, expected, sizeof actual), 0) << blocks;
        EXPECT_EQ(std::memcmp(t_actual, t_expected, sizeof t_actual), 0) << blocks;
      }
    }
  }
}

}  // namespace

TEST(brisal_hash, new_block_functions_agree_over_many_blocks) {
  // Every accelerated SHA-512, Keccak and BLAKE2 path against the portable
  // one over runs of blocks at an odd address, from random states (and
  // counters near a carry), with and without the final-block flag.
  std::mt19937_64 random(9);
  std::vector<uint8_t> data(168 * 37 + 1);
  for (auto &octet : data) { octet = uint8_t(random()); }
  const uint8_t *odd = data.data() + 1;
  for (const auto &path : std::span(brisal_sha512_paths).subspan(1)) {
    if (!brisal_path_supported(path)) { continue; }
    SCOPED_TRACE(std::string("sha512 ") + path.name);
    for (size_t blocks : {1u, 2u, 3u, 37u}) {
      uint64_t expected[8], actual[8];
      randomize(expected, random);
      std::memcpy(actual, expected, sizeof actual);
      brisal_sha512_paths[0].function(expected, blocks, odd);
      path.function(actual, blocks, odd);
      EXPECT_EQ(std::memcmp(actual, expected, sizeof actual), 0) << blocks;
    }
  }
  for (const auto &path : std::span(brisal_keccak_paths).subspan(1)) {
    if (!brisal_path_supported(path)) { continue; }
    SCOPED_TRACE(std::string("keccak ") + path.name);
    for (size_t rate : {72u, 104u, 136u, 144u, 168u}) {
      for (size_t blocks : {1u, 2u, 37u}) {
        uint64_t expected[25], actual[25];
        randomize(expected, random);
        std::memcpy(actual, expected, sizeof actual);
        brisal_keccak_paths[0].function(expected, rate, blocks, odd);
        path.function(actual, rate, blocks, odd);
        EXPECT_EQ(std::memcmp(actual, expected, sizeof actual), 0) << rate << " " << blocks;
        brisal_keccak_paths[0].function(expected, rate, blocks, nullptr);
        path.function(actual, rate, blocks, nullptr);
        EXPECT_EQ(std::memcmp(actual, expected, sizeof actual), 0) << rate << " " << blocks;
      }
    }
  }
  check_blake2_paths<brisal_blake2b_paths, uint64_t>("blake2b", odd, random);
  check_blake2_paths<brisal_blake2s_paths, uint32_t>("blake2s", odd, random);
}

TEST(brisal_hash, digest_many_matches_one_message_at_a_time) {
  // Batches of messages of every length class (empty, with a padding block
  // of their own or not, whole blocks, long enough to be hashed outside the
  // lanes) in orders that leave lanes idle, finish them one by one, or
  // refill them many times; each digest against one context's.
  std::mt19937 random(11);
  std::string data(20008, '\0');
  for (auto &octet : data) { octet = char(random()); }
  const size_t fixed[] = {0,   1,   55,  56,   63,   64,   65,   119,  120,
                         127, 128, 239, 240, 1024, 1025, 4096, 4097, 20000};
  std::vector<size_t> lengths(std::begin(fixed), std::end(fixed));
  for (int i = 0; i < 300; ++i) { lengths.push_back(random() % 300); }
  for (int i = 0; i < 8; ++i) { lengths.push_back(random() % 6000); }
  const auto check = [&](const brisal_hash &hash, size_t from, size_t count) {
    std::vector<const uint8_t *> messages;
    std::string expected;
    for (size_t i = from; i < from + count; ++i) {
      // At an odd address, or null where the message is empty; each from
      // its own place, so that no two lanes read the same octets.
      const size_t at = 1 + i % 7;
      messages.push_back(lengths[i] != 0 ? octets(data) + at : nullptr);
      context one(hash);
      one.update(data, at, lengths[i]);
      expected += to_hex(one.digest());
    }
    context many(hash);
    std::string digests(hash.digest_size * count + 1, '\xa5');
    brisal_hash_digest_many(&hash, many.storage.data(), count, messages.data(),
                            lengths.data() + from, reinterpret_cast<uint8_t *>(digests.data()));
    EXPECT_EQ(to_hex(digests.substr(0, digests.size() - 1)), expected)
        << hash.name << " " << from << "+" << count;
    EXPECT_EQ(digests.back(), '\xa5');
    // The context is left ready for a message of its own.
    context fresh(hash);
    many.update("abc");
    fresh.update("abc");
    EXPECT_EQ(many.digest(), fresh.digest()) << hash.name;
  };
  const auto check_paths = [&]<const auto &table>(const brisal_hash &hash) {
    using dispatch = brisal_dispatch<table>;
    for (const auto &path : table) {
      if (!brisal_path_supported(path)) {
        std::printf("this processor has no %s lanes %s: path not tested\n", hash.name, path.name);
        continue;
      }
      SCOPED_TRACE(std::string(hash.name) + " lanes " + path.name);
      dispatch::use(path.function);
      for (size_t count : {0u, 1u, 3u, 4u, 16u, 17u}) {
        check(hash, 0, count);
        check(hash, 20, count);
      }
      check(hash, 0, lengths.size());
    }
    dispatch::use(nullptr);
  };
  check_paths.operator()<brisal_sha1_lanes_paths>(brisal_sha1);
  check_paths.operator()<brisal_sha256_lanes_paths>(brisal_sha256);
  for (const brisal_hash *const *hash = brisal_hashes; *hash != nullptr; ++hash) {
    check(**hash, 0, 40);
  }
}
