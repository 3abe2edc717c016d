// filesum: the digest of each named file, or of standard input, under a hash
// algorithm picked by name from brisal's list.
#include <brisal/coding.h>
#include <brisal/hash.h>
#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "misc.h"

namespace {

enum filesum_option : int { OPT_HELP = 0x300, OPT_RAW = 0x301, OPT_LIST = 0x302 };

const option long_options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"algorithm", required_argument, nullptr, 'a'},
    {"length", required_argument, nullptr, 'l'},
    {"list", no_argument, nullptr, OPT_LIST},
    {"raw", no_argument, nullptr, OPT_RAW},
    {nullptr, 0, nullptr, 0},
};

constexpr size_t read_buffer_size = 16384;

// The errno of the first output call after which standard output's error
// indicator was set. A failed write inside printf drops the buffered text,
// and a later fflush may then succeed: the indicator and this errno are what
// keep such a loss from ending in status 0.
int write_errno = 0;

void note_output() {
  if (write_errno == 0 && std::ferror(stdout)) { write_errno = errno != 0 ? errno : EIO; }
}

// Ends the output: anything lost on the way, now or earlier, ends the run
// with the write-failure message.
void finish_output() {
  note_output();
  if (const int error = close_standard_output(); error != 0 && write_errno == 0) {
    write_errno = error;
  }
  if (write_errno != 0) { die("Write failed: %s\n", std::strerror(write_errno)); }
}

// atoi's reading (leading white space, a sign, the digits up to the first
// other character, 0 without digits), but a value beyond int's range
// saturates instead of being undefined.
int read_length(const char *text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) { return INT_MAX; }
  if (value < INT_MIN) { return INT_MIN; }
  return int(value);
}

void list_algorithms() {
  std::printf("%10s digestsize (internal block size), in units of octets\n", "name");
  note_output();
  for (const brisal_hash *const *entry = brisal_hashes; *entry != nullptr; ++entry) {
    const brisal_hash *hash = *entry;
    std::printf("%10s %d (%d)\n", hash->name, int(hash->digest_size), int(hash->block_size));
    note_output();
  }
}

const brisal_hash *find_algorithm(const char *name) {
  for (const brisal_hash *const *entry = brisal_hashes; *entry != nullptr; ++entry) {
    if (std::strcmp((*entry)->name, name) == 0) { return *entry; }
  }
  return nullptr;
}

int hash_file(const brisal_hash *hash, void *ctx, std::FILE *f) {
  uint8_t buffer[read_buffer_size];
  for (;;) {
    size_t count = std::fread(buffer, 1, sizeof buffer, f);
    if (std::ferror(f)) { return 0; }
    hash->update(ctx, count, buffer);
    if (std::feof(f)) { return 1; }
  }
}

int digest_file(const brisal_hash *hash, size_t length, int raw, std::FILE *f) {
  void *ctx = xalloc(hash->context_size);
  hash->init(ctx);
  if (!hash_file(hash, ctx, f)) {
    // The caller words the message from errno: keep the read's.
    int read_errno = errno;
    std::free(ctx);
    errno = read_errno;
    return 0;
  }
  auto *digest = static_cast<uint8_t *>(xalloc(length));
  hash->digest(ctx, length, digest);
  std::free(ctx);

  if (raw) {
    std::fwrite(digest, length, 1, stdout);
    note_output();
  } else {
    // Groups of 8 octets, 16 digits each; the last group, 1 to 8 octets,
    // is followed by the algorithm's name.
    auto *text = static_cast<char *>(xalloc(17));
    auto *digits = reinterpret_cast<uint8_t *>(text);
    size_t i = 0;
    for (; i + 8 < length; i += 8) {
      brisal_base16_encode_update(digits, 8, digest + i);
      text[16] = '\0';
      std::printf("%s ", text);
      note_output();
    }
    brisal_base16_encode_update(digits, length - i, digest + i);
    text[2 * (length - i)] = '\0';
    std::printf("%s %s\n", text, hash->name);
    note_output();
    std::free(text);
  }
  std::free(digest);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  set_write_failure_message("Write failed: %s\n");
  const char *algorithm = nullptr;
  size_t length = 0;
  int raw = 0;

  int c;
  while ((c = getopt_long(argc, argv, "Va:l:", long_options, nullptr)) != -1) {
    switch (c) {
      case OPT_HELP:
        std::printf(
            "filesum -a ALGORITHM [OPTIONS] [FILE ...]\n"
            "Options:\n"
            "  --help              Show this help.\n"
            "  -V, --version       Show version information.\n"
            "  --list              List supported hash algorithms.\n"
            "  -a, --algorithm=ALG Hash algorithm to use.\n"
            "  -l, --length=LENGTH Desired digest length (octets)\n"
            "  --raw               Raw binary output.\n");
        finish_output();
        return 0;
      case 'V':
        std::printf("filesum (brisal " BRISAL_VERSION ")\n");
        finish_output();
        return 0;
      case 'a':
        algorithm = optarg;
        break;
      case 'l': {
        int value = read_length(optarg);
        if (value < 1) { die("Invalid length argument: `%s'\n", optarg); }
        length = size_t(value);
        break;
      }
      case OPT_LIST:
        list_algorithms();
        finish_output();
        return 0;
      case OPT_RAW:
        raw = 1;
        break;
      default:
        // getopt_long has already said what was wrong.
        return EXIT_FAILURE;
    }
  }

  if (algorithm == nullptr) {
    die("Algorithm argument (-a option) is mandatory.\n"
        "See filesum --help for further information.\n");
  }
  const brisal_hash *hash = find_algorithm(algorithm);
  if (hash == nullptr) {
    die("Hash algorithm `%s' not supported or .\n"
        "Use filesum --list to list available algorithms.\n",
        algorithm);
  }
  if (length == 0) {
    length = hash->digest_size;
  } else if (length > hash->digest_size) {
    die("Length argument %d too large for selected algorithm.\n", int(length));
  }

  if (optind == argc) {
    if (!digest_file(hash, length, raw, stdin)) {
      die("Reading standard input failed: %s\n", std::strerror(errno));
    }
  } else {
    for (int i = optind; i < argc; ++i) {
      const char *name = argv[i];
      std::FILE *f = std::fopen(name, "rb");
      if (f == nullptr) { die("Cannot open `%s': %s\n", name, std::strerror(errno)); }
      std::printf("%s: ", name);
      note_output();
      if (!digest_file(hash, length, raw, f)) {
        die("Reading `%s' failed: %s\n", name, std::strerror(errno));
      }
      std::fclose(f);
    }
  }

  finish_output();
  return 0;
}
