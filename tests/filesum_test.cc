// filesum from outside: arguments, standard input and files in; standard
// output, standard error and the exit status out. Digests of "abc" and of
// the empty message are those printed in RFC 1321 and FIPS 180-2; longer
// inputs are checked against coreutils' md5sum, sha1sum and sha256sum.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace {

const std::string help_text =
    "filesum -a ALGORITHM [OPTIONS] [FILE ...]\n"
    "Options:\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "  --list              List supported hash algorithms.\n"
    "  -a, --algorithm=ALG Hash algorithm to use.\n"
    "  -l, --length=LENGTH Desired digest length (octets)\n"
    "  --raw               Raw binary output.\n";

const std::string listing =
    "      name digestsize (internal block size), in units of octets\n"
    "       md5 16 (64)\n"
    "      sha1 20 (64)\n"
    "    sha256 32 (64)\n"
    "    sha224 28 (64)\n"
    "    sha384 48 (128)\n"
    "    sha512 64 (128)\n"
    "sha512-224 28 (128)\n"
    "sha512-256 32 (128)\n"
    "  sha3-224 28 (144)\n"
    "  sha3-256 32 (136)\n"
    "  sha3-384 48 (104)\n"
    "  sha3-512 64 (72)\n"
    "   blake2b 64 (128)\n"
    "   blake2s 32 (64)\n";

const std::string mandatory =
    "Algorithm argument (-a option) is mandatory.\n"
    "See filesum --help for further information.\n";

std::string unsupported(const std::string &name) {
  return "Hash algorithm `" + name +
         "' not supported or .\nUse filesum --list to list available algorithms.\n";
}

const std::string md5_abc = "900150983cd24fb0d6963f7d28e17f72";
const std::string sha1_abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string sha256_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string md5_empty = "d41d8cd98f00b204e9800998ecf8427e";

// The temporary files the rows name by placeholder.
struct fixture_files {
  std::string abc = write_temp_file("abc", "abc");
  std::string empty = write_temp_file("empty", "");
  std::string dir = [] {
    std::string path = write_temp_file("unused", "") + ".d";
    mkdir(path.c_str(), 0700);
    return path;
  }();
  std::string missing = write_temp_file("unused", "") + ".missing";
};

const fixture_files &files() {
  static const fixture_files instance;
  return instance;
}

// Replaces @abc, @empty, @dir and @missing by the fixture paths.
std::string expand(std::string text) {
  const std::map<std::string, std::string> names = {{"@abc", files().abc},
                                                    {"@empty", files().empty},
                                                    {"@dir", files().dir},
                                                    {"@missing", files().missing}};
  for (const auto &[key, value] : names) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      at += value.size();
    }
  }
  return text;
}

struct row {
  std::vector<std::string> args;
  std::string in, out, err;
  int status;
};

void check_rows(const std::vector<row> &rows, const char *stdout_path = nullptr) {
  for (const auto &r : rows) {
    std::vector<std::string> args;
    std::string trace = "filesum";
    for (const auto &arg : r.args) {
      args.push_back(expand(arg));
      trace += " " + args.back();
    }
    SCOPED_TRACE(trace);
    run_result result = run_tool(FILESUM, args, r.in, SIZE_MAX, stdout_path);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, r.status);
    EXPECT_EQ(result.out, expand(r.out));
    EXPECT_EQ(result.err, expand(r.err));
  }
}

// Groups a hex digest as filesum prints it: 16 digits, a space, ...
std::string grouped(const std::string &hex, const std::string &name) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 16) { out += hex.substr(i, 16) + " "; }
  return out + name + "\n";
}

}  // namespace

TEST(filesum, help_version_and_listing) {
  check_rows({
      {{"--help"}, "", help_text, "", 0},
      {{"-V"}, "", "filesum (brisal 2.7)\n", "", 0},
      {{"--version"}, "", "filesum (brisal 2.7)\n", "", 0},
      {{"--list"}, "", listing, "", 0},
      // They act when met: no -a needed, a bad name is never looked up,
      // and later options are not read.
      {{"-a", "nosuch", "--help"}, "", help_text, "", 0},
      {{"--list", "-a", "nosuch"}, "", listing, "", 0},
      {{"-a", "nosuch", "-V", "-l", "0"}, "", "filesum (brisal 2.7)\n", "", 0},
      {{"--help", "--list"}, "", help_text, "", 0},
      {{"--list", "--help", "@missing"}, "", listing, "", 0},
      // Options before them have been acted on.
      {{"-l", "0", "--help"}, "", "", "Invalid length argument: `0'\n", 1},
  });
}

TEST(filesum, algorithm_choice) {
  check_rows({
      {{}, "abc", "", mandatory, 1},
      {{"@abc"}, "", "", mandatory, 1},
      {{"-l", "4"}, "abc", "", mandatory, 1},
      {{"-a", "MD5"}, "abc", "", unsupported("MD5"), 1},
      {{"-a", "sha"}, "abc", "", unsupported("sha"), 1},
      {{"-a", "sha2560"}, "abc", "", unsupported("sha2560"), 1},
      {{"-a", ""}, "abc", "", unsupported(""), 1},
      {{"-a", "md5"}, "abc", grouped(md5_abc, "md5"), "", 0},
      {{"-a", "sha1"}, "abc", grouped(sha1_abc, "sha1"), "", 0},
      {{"-a", "sha256"}, "abc", grouped(sha256_abc, "sha256"), "", 0},
      {{"--algorithm=sha1"}, "abc", grouped(sha1_abc, "sha1"), "", 0},
      {{"--algorithm", "sha256"}, "abc", grouped(sha256_abc, "sha256"), "", 0},
      // The last -a counts; the name is looked up only after all options.
      {{"-a", "nosuch", "-a", "md5"}, "abc", grouped(md5_abc, "md5"), "", 0},
      {{"-a", "md5", "-a", "nosuch"}, "abc", "", unsupported("nosuch"), 1},
  });
}

TEST(filesum, digest_grouping) {
  check_rows({
      // 20 octets: 16 + 16 + 8 digits; 32 octets: four full groups.
      {{"-a", "sha1"}, "abc", "a9993e364706816a ba3e25717850c26c 9cd0d89d sha1\n", "", 0},
      {{"-a", "sha256"},
       "abc",
       "ba7816bf8f01cfea 414140de5dae2223 b00361a396177a9c b410ff61f20015ad sha256\n",
       "",
       0},
      {{"-a", "md5", "-l", "1"}, "abc", "90 md5\n", "", 0},
      {{"-a", "md5", "-l", "8"}, "abc", "900150983cd24fb0 md5\n", "", 0},
      {{"-a", "md5", "-l", "9"}, "abc", "900150983cd24fb0 d6 md5\n", "", 0},
      {{"-a", "sha256", "-l", "24"},
       "abc",
       "ba7816bf8f01cfea 414140de5dae2223 b00361a396177a9c sha256\n",
       "",
       0},
      {{"-a", "sha1", "-l", "17"}, "abc", "a9993e364706816a ba3e25717850c26c 9c sha1\n", "", 0},
      {{"-a", "md5"}, "", grouped(md5_empty, "md5"), "", 0},
  });
}

TEST(filesum, length_argument) {
  const std::string too_large = "Length argument 2147483647 too large for selected algorithm.\n";
  check_rows({
      {{"-a", "md5", "-l", "0"}, "abc", "", "Invalid length argument: `0'\n", 1},
      {{"-a", "md5", "-l", "-5"}, "abc", "", "Invalid length argument: `-5'\n", 1},
      {{"-a", "md5", "-l", "abc"}, "abc", "", "Invalid length argument: `abc'\n", 1},
      {{"-a", "md5", "-l", ""}, "abc", "", "Invalid length argument: `'\n", 1},
      {{"-a", "md5", "-l", "+"}, "abc", "", "Invalid length argument: `+'\n", 1},
      {{"-a", "md5", "--length=0"}, "abc", "", "Invalid length argument: `0'\n", 1},
      // atoi's reading: white space, a sign, the leading digits.
      {{"-a", "md5", "-l", "12abc"}, "abc", "900150983cd24fb0 d6963f7d md5\n", "", 0},
      {{"-a", "md5", "-l", " \t+3"}, "abc", "900150 md5\n", "", 0},
      {{"-a", "md5", "-l", "0002"}, "abc", "9001 md5\n", "", 0},
      {{"-a", "md5", "--length=2"}, "abc", "9001 md5\n", "", 0},
      {{"-a", "md5", "-l", "16"}, "abc", grouped(md5_abc, "md5"), "", 0},
      {{"-a", "md5", "-l", "17"}, "abc", "",
       "Length argument 17 too large for selected algorithm.\n", 1},
      {{"-a", "sha1", "-l", "21"}, "abc", "",
       "Length argument 21 too large for selected algorithm.\n", 1},
      {{"-a", "sha256", "-l", "32"}, "abc", grouped(sha256_abc, "sha256"), "", 0},
      {{"-a", "sha256", "-l", "33"}, "abc", "",
       "Length argument 33 too large for selected algorithm.\n", 1},
      // The last -l counts, and each is checked when met.
      {{"-a", "md5", "-l", "99", "-l", "2"}, "abc", "9001 md5\n", "", 0},
      {{"-a", "md5", "-l", "2", "-l", "0"}, "abc", "", "Invalid length argument: `0'\n", 1},
      // Values beyond int saturate rather than wrap to a small length.
      {{"-a", "md5", "-l", "4294967297"}, "abc", "", too_large, 1},
      {{"-a", "md5", "-l", "2147483648"}, "abc", "", too_large, 1},
      {{"-a", "md5", "-l", "99999999999999999999999"}, "abc", "", too_large, 1},
      {{"-a", "md5", "-l", "2147483647"}, "abc", "", too_large, 1},
      {{"-a", "md5", "-l", "-4294967295"}, "abc", "",
       "Invalid length argument: `-4294967295'\n", 1},
      // The length is checked against the algorithm after all options.
      {{"-l", "20", "-a", "sha1"}, "abc", grouped(sha1_abc, "sha1"), "", 0},
  });
}

TEST(filesum, files_and_prefixes) {
  check_rows({
      {{"-a", "md5", "@abc"}, "", "@abc: " + grouped(md5_abc, "md5"), "", 0},
      {{"-a", "md5", "@empty"}, "", "@empty: " + grouped(md5_empty, "md5"), "", 0},
      {{"-a", "md5", "@abc", "@empty", "@abc"},
       "",
       "@abc: " + grouped(md5_abc, "md5") + "@empty: " + grouped(md5_empty, "md5") + "@abc: " +
           grouped(md5_abc, "md5"),
       "",
       0},
      // Options and operands mix; standard input is not read when a file is named.
      {{"@abc", "-a", "sha1"}, "ignored", "@abc: " + grouped(sha1_abc, "sha1"), "", 0},
      {{"-a", "md5", "--", "@abc"}, "", "@abc: " + grouped(md5_abc, "md5"), "", 0},
      // A missing second file: the first line stays.
      {{"-a", "md5", "@abc", "@missing", "@abc"},
       "",
       "@abc: " + grouped(md5_abc, "md5"),
       "Cannot open `@missing': No such file or directory\n",
       1},
      // "-" is a file name like any other.
      {{"-a", "md5", "-"}, "abc", "", "Cannot open `-': No such file or directory\n", 1},
      // A read error: the prefix without a digest.
      {{"-a", "md5", "@abc", "@dir"},
       "",
       "@abc: " + grouped(md5_abc, "md5") + "@dir: ",
       "Reading `@dir' failed: Is a directory\n",
       1},
  });
}

TEST(filesum, raw_output) {
  const std::string md5_raw = from_hex(md5_abc);
  check_rows({
      {{"-a", "md5", "--raw"}, "abc", md5_raw, "", 0},
      {{"--raw", "-a", "sha256", "-l", "5"}, "abc", from_hex(sha256_abc).substr(0, 5), "", 0},
      {{"-a", "sha1", "--raw"}, "abc", from_hex(sha1_abc), "", 0},
      {{"-a", "md5", "--raw", "@abc", "@empty"},
       "",
       "@abc: " + md5_raw + "@empty: " + from_hex(md5_empty),
       "",
       0},
  });
}

TEST(filesum, option_parser_errors) {
  // getopt_long's own words on standard error; nothing on standard output.
  const struct {
    std::vector<std::string> args;
    const char *says;
  } rows[] = {
      {{"--bogus", "-a", "md5"}, "unrecognized option '--bogus'"},
      {{"-x", "-a", "md5"}, "invalid option -- 'x'"},
      {{"-a"}, "option requires an argument -- 'a'"},
      {{"-a", "md5", "-l"}, "option requires an argument -- 'l'"},
      {{"--algorithm"}, "option '--algorithm' requires an argument"},
      {{"--help=yes"}, "option '--help' doesn't allow an argument"},
      {{"-a", "md5", "@abc", "--raw=1"}, "option '--raw' doesn't allow an argument"},
  };
  for (const auto &r : rows) {
    std::vector<std::string> args;
    for (const auto &arg : r.args) { args.push_back(expand(arg)); }
    SCOPED_TRACE(r.says);
    run_result result = run_tool(FILESUM, args, "abc");
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
}

TEST(filesum, standard_input_read_error) {
  // Standard input opened on a directory: every read fails with EISDIR.
  run_result result =
      run_tool("/bin/sh", {"-c", std::string("exec ") + FILESUM + " -a md5 < " + files().dir});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Reading standard input failed: Is a directory\n");
}

TEST(filesum, lost_output_is_a_failure) {
  // Standard output on /dev/full: every write fails with ENOSPC, whether at
  // the final flush or inside an earlier printf whose buffer was full.
  const std::string failed = "Write failed: No space left on device\n";
  std::vector<std::string> many = {"-a", "sha256"};
  for (int i = 0; i < 100; ++i) { many.push_back("@abc"); }
  check_rows(
      {
          {{"--help"}, "", "", failed, 1},
          {{"-V"}, "", "", failed, 1},
          {{"--list"}, "", "", failed, 1},
          {{"-a", "md5"}, "abc", "", failed, 1},
          {{"-a", "md5", "--raw"}, "abc", "", failed, 1},
          {{"-a", "md5", "@abc", "@empty"}, "", "", failed, 1},
          {many, "", "", failed, 1},
      },
      "/dev/full");
  // Standard output closed: the writes fail with EBADF.
  for (const char *args : {"-V", "--list", "-a sha1"}) {
    SCOPED_TRACE(args);
    run_result result =
        run_tool("/bin/sh", {"-c", std::string("exec ") + FILESUM + " " + args + " >&-"}, "abc");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Write failed: Bad file descriptor\n");
  }
}

TEST(filesum, long_inputs_match_coreutils) {
  // Several read buffers' worth, not a multiple of the block size.
  std::string data;
  for (size_t i = 0; i < 3 * 16384 + 4321; ++i) { data.push_back(char((i * 131 + i / 251) & 0xff)); }
  std::string path = write_temp_file("long", data);
  const struct {
    const char *algorithm;
    const char *oracle;
  } rows[] = {{"md5", "/usr/bin/md5sum"}, {"sha1", "/usr/bin/sha1sum"}, {"sha256", "/usr/bin/sha256sum"}};
  for (const auto &r : rows) {
    SCOPED_TRACE(r.algorithm);
    run_result oracle = run_tool(r.oracle, {}, data);
    ASSERT_EQ(oracle.status, 0);
    std::string hex = oracle.out.substr(0, oracle.out.find(' '));
    run_result from_stdin = run_tool(FILESUM, {"-a", r.algorithm}, data);
    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(from_stdin.out, grouped(hex, r.algorithm));
    run_result from_file = run_tool(FILESUM, {"-a", r.algorithm, path});
    EXPECT_EQ(from_file.status, 0);
    EXPECT_EQ(from_file.out, path + ": " + grouped(hex, r.algorithm));
  }
}
