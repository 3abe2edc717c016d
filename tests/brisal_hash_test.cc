#include <brisal/hash.h>

#include <cstdio>
#include <cstring>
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
struct hash_path {
  std::string label;
  const brisal_hash *hash;
  void (*use)(brisal_compress_func *);  // null for MD5, which has one path
  brisal_compress_func *compress;       // null: the choice by processor
};

// The descriptor run by processor, then with each block function of the
// family's table that this processor runs.
template <const auto &table>
void add_paths(std::vector<hash_path> &paths, const brisal_hash &hash) {
  using dispatch = brisal_dispatch<table>;
  paths.push_back({std::string(hash.name) + " by processor", &hash, dispatch::use, nullptr});
  for (const auto &path : table) {
    if (brisal_path_supported(path)) {
      paths.push_back({std::string(hash.name) + " " + path.name, &hash, dispatch::use, path.function});
    } else {
      std::printf("this processor has no %s %s: path not tested\n", hash.name, path.name);
    }
  }
}

std::vector<hash_path> paths_of(const brisal_hash &hash) {
  std::vector<hash_path> paths;
  if (&hash == &brisal_md5) {
    paths.push_back({"md5", &brisal_md5, nullptr, brisal_md5_compress});
  } else if (&hash == &brisal_sha1) {
    add_paths<brisal_sha1_paths>(paths, hash);
  } else {
    add_paths<brisal_sha256_paths>(paths, hash);
  }
  return paths;
}

std::vector<hash_path> all_paths() {
  std::vector<hash_path> paths;
  for (const brisal_hash *hash : {&brisal_md5, &brisal_sha1, &brisal_sha256}) {
    for (auto &path : paths_of(*hash)) { paths.push_back(path); }
  }
  return paths;
}

// Makes the descriptor run `path`'s block function while it lives.
struct path_in_use {
  explicit path_in_use(const hash_path &path) : use(path.use) {
    if (use) { use(path.compress); }
  }
  ~path_in_use() {
    if (use) { use(nullptr); }
  }
  void (*use)(brisal_compress_func *);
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
// Msg = 00.
std::string message_of(const vector_case &row) {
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
    size_t digest_size;
  } rows[] = {{&brisal_md5, "md5", 16}, {&brisal_sha1, "sha1", 20}, {&brisal_sha256, "sha256", 32}};
  size_t i = 0;
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(brisal_hashes[i++], row.hash);
    EXPECT_STREQ(row.hash->name, row.name);
    EXPECT_EQ(row.hash->digest_size, row.digest_size);
    EXPECT_EQ(row.hash->block_size, 64u);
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

TEST(brisal_hash, cavp_monte_carlo) {
  // SHAVS §6.4: MD[i] = H(MD[i-3] || MD[i-2] || MD[i-1]) for i from 3 to
  // 1002, starting from three copies of the seed; each checkpoint is
  // MD[1002] and seeds the next.
  const struct {
    const brisal_hash *hash;
    const char *file;
  } rows[] = {{&brisal_sha1, "SHA1Monte.rsp"}, {&brisal_sha256, "SHA256Monte.rsp"}};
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
  // Messages around the 64-octet boundaries, digests from Python's hashlib:
  // in one call, octet by octet, and cut in two at every offset.
  std::vector<vector_case> rows = read_vectors(std::string(TEST_DATA) + "/hash-boundaries.txt");
  ASSERT_GT(rows.size(), 100u);
  const struct {
    const brisal_hash *hash;
    const char *key;
  } hashes[] = {{&brisal_md5, "MD5"}, {&brisal_sha1, "SHA1"}, {&brisal_sha256, "SHA256"}};
  for (const auto &h : hashes) {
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
