// filesum: the digest of each named file, or of standard input, under a hash
// algorithm picked by name from brisal's list; in check mode, the digests of
// files listed in lines that filesum, coreutils' *sum tools or BSD tags wrote,
// compared with the listed ones.
#include <brisal/coding.h>
#include <brisal/hash.h>
#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "misc.h"

namespace {

enum filesum_option : int {
  OPT_HELP = 0x300,
  OPT_RAW = 0x301,
  OPT_LIST = 0x302,
  OPT_TAG = 0x303,
  OPT_UNTAGGED = 0x304,
  OPT_QUIET = 0x305,
  OPT_STATUS = 0x306,
  OPT_STRICT = 0x307,
  OPT_IGNORE_MISSING = 0x308,
};

const option long_options[] = {
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, 'V'},
    {"algorithm", required_argument, nullptr, 'a'},
    {"length", required_argument, nullptr, 'l'},
    {"list", no_argument, nullptr, OPT_LIST},
    {"raw", no_argument, nullptr, OPT_RAW},
    {"tag", no_argument, nullptr, OPT_TAG},
    {"untagged", no_argument, nullptr, OPT_UNTAGGED},
    {"check", no_argument, nullptr, 'c'},
    {"quiet", no_argument, nullptr, OPT_QUIET},
    {"status", no_argument, nullptr, OPT_STATUS},
    {"strict", no_argument, nullptr, OPT_STRICT},
    {"ignore-missing", no_argument, nullptr, OPT_IGNORE_MISSING},
    {"warn", no_argument, nullptr, 'w'},
    {nullptr, 0, nullptr, 0},
};

const char help_text[] =
    "filesum -a ALGORITHM [OPTIONS] [FILE ...]\n"
    "Options:\n"
    "  --help              Show this help.\n"
    "  -V, --version       Show version information.\n"
    "  --list              List supported hash algorithms.\n"
    "  -a, --algorithm=ALG Hash algorithm to use.\n"
    "  -l, --length=LENGTH Desired digest length (octets)\n"
    "  --raw               Raw binary output.\n"
    "  --tag               BSD-style lines: ALG (FILE) = DIGEST.\n"
    "  --untagged          coreutils-style lines: DIGEST  FILE.\n"
    "  -c, --check         Read digest lines from the FILEs and check them.\n"
    "Options for --check:\n"
    "  --ignore-missing    Do not fail or report for missing files.\n"
    "  --quiet             Do not print OK for each verified file.\n"
    "  --status            Print nothing; the exit status tells.\n"
    "  --strict            An improperly formatted line is a failure.\n"
    "  -w, --warn          Report improperly formatted lines.\n";

// 128 KiB reads take a few percent less time end to end than 16 KiB ones.
constexpr size_t read_buffer_size = 131072;

// The longest digest line check mode reads; longer ones are improperly
// formatted and skipped, so that no line makes it allocate without bound.
constexpr size_t max_line = 65536;

// The errno of the first output call after which standard output's error
// indicator was set. A failed write may drop buffered text and a later flush
// succeed: the indicator and this errno keep such a loss from ending in
// status 0. Every output goes through put, the one place that records it.
int write_errno = 0;

// put writes `size` octets to standard output (size 0: flushes it).
void put(const void *data, size_t size) {
  errno = 0;
  if (size != 0) {
    std::fwrite(data, 1, size, stdout);
  } else {
    std::fflush(stdout);
  }
  if (write_errno == 0 && std::ferror(stdout)) { write_errno = errno != 0 ? errno : EIO; }
}

void put(std::string_view text) { put(text.data(), text.size()); }

// put_format writes printf's formatting of the arguments.
__attribute__((format(printf, 1, 2))) void put_format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size_t(size) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  put(text.data(), size_t(size));
}

// warning writes a message to standard error after what is waiting for
// standard output, so that a log of both streams keeps their order.
__attribute__((format(printf, 1, 2))) void warning(const char *format, ...) {
  put(nullptr, 0);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// Ends the output: anything lost on the way, now or earlier, ends the run
// with the write-failure message.
void finish_output() {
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
  put_format("%10s digestsize (internal block size), in units of octets\n", "name");
  for (const brisal_hash *const *entry = brisal_hashes; *entry != nullptr; ++entry) {
    const brisal_hash *hash = *entry;
    put_format("%10s %d (%d)\n", hash->name, int(hash->digest_size), int(hash->block_size));
  }
}

const brisal_hash *find_algorithm(const char *name) {
  for (const brisal_hash *const *entry = brisal_hashes; *entry != nullptr; ++entry) {
    if (std::strcmp((*entry)->name, name) == 0) { return *entry; }
  }
  return nullptr;
}

bool is_blake2(const brisal_hash *hash) { return hash == &brisal_blake2b || hash == &brisal_blake2s; }

// The name coreutils and BSD tags give the algorithm: upper case, but
// BLAKE2b and BLAKE2s keep their last letter small.
std::string tag_of(const brisal_hash *hash) {
  std::string tag = hash->name;
  for (char &c : tag) {
    if (c >= 'a' && c <= 'z') { c = char(c - 'a' + 'A'); }
  }
  if (is_blake2(hash)) { tag.back() = hash->name[tag.size() - 1]; }
  return tag;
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

// digest_file writes the first `length` octets of the digest of the stream
// to `digest` and returns 1, or returns 0 with errno set after a read error.
// A BLAKE2 digest cut to `length` octets is BLAKE2 of that size, as b2sum
// computes it, not a prefix of the full one.
int digest_file(const brisal_hash *hash, size_t length, std::FILE *f, uint8_t *digest) {
  void *ctx = xalloc(hash->context_size);
  if (hash == &brisal_blake2b) {
    brisal_blake2b_init_size(static_cast<brisal_blake2b_ctx *>(ctx), length);
  } else if (hash == &brisal_blake2s) {
    brisal_blake2s_init_size(static_cast<brisal_blake2s_ctx *>(ctx), length);
  } else {
    hash->init(ctx);
  }
  if (!hash_file(hash, ctx, f)) {
    // The caller words the message from errno: keep the read's.
    int read_errno = errno;
    std::free(ctx);
    errno = read_errno;
    return 0;
  }
  hash->digest(ctx, length, digest);
  std::free(ctx);
  return 1;
}

std::string hex_of(const uint8_t *octets, size_t length) {
  std::string text(2 * length, '\0');
  brisal_base16_encode_update(reinterpret_cast<uint8_t *>(text.data()), length, octets);
  return text;
}

// coreutils' escaping of a file name in a digest line: a name holding a
// line feed, a carriage return or a backslash is written with those as \n,
// \r and \\, and the line then starts with a backslash.
bool needs_escape(std::string_view name) {
  return name.find_first_of("\n\r\\") != std::string_view::npos;
}

std::string escaped(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

enum class line_style { own, raw, tag, untagged };

// The whole line (or raw record) for one input; `name` is null for standard
// input in the two styles of filesum's own.
std::string digest_line(line_style style, const brisal_hash *hash, size_t length,
                        const uint8_t *digest, const char *name) {
  std::string line;
  switch (style) {
    case line_style::own:
    case line_style::raw:
      if (name != nullptr) { line = std::string(name) + ": "; }
      if (style == line_style::raw) {
        line.append(reinterpret_cast<const char *>(digest), length);
        return line;
      }
      // Groups of 8 octets, 16 digits each; the last group, 1 to 8 octets,
      // is followed by the algorithm's name.
      for (size_t i = 0; i < length; i += 8) {
        line += hex_of(digest + i, std::min<size_t>(8, length - i));
        line += ' ';
      }
      return line + hash->name + "\n";
    case line_style::tag:
    case line_style::untagged: {
      std::string_view shown = name != nullptr ? name : "-";
      if (needs_escape(shown)) { line = "\\"; }
      if (style == line_style::untagged) {
        return line + hex_of(digest, length) + "  " + escaped(shown) + "\n";
      }
      line += tag_of(hash);
      if (is_blake2(hash) && length != hash->digest_size) { line += "-" + std::to_string(8 * length); }
      return line + " (" + escaped(shown) + ") = " + hex_of(digest, length) + "\n";
    }
  }
  return line;
}

// Check mode.

struct check_options {
  const brisal_hash *hash = nullptr;  // -a: only lines of this algorithm, and untagged ones
  bool quiet = false, status = false, strict = false, ignore_missing = false, warn = false;
};

// One parsed digest line: what to hash, how much of the digest, what it
// must be.
struct listed_digest {
  const brisal_hash *hash;
  std::string digest;  // octets
  std::string name;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') { return c - '0'; }
  if (c >= 'a' && c <= 'f') { return c - 'a' + 10; }
  if (c >= 'A' && c <= 'F') { return c - 'A' + 10; }
  return -1;
}

// Decodes an even number of hexadecimal digits, either case.
bool decode_hex(std::string_view text, std::string &out) {
  if (text.empty() || text.size() % 2 != 0) { return false; }
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = hex_value(text[i]), low = hex_value(text[i + 1]);
    if (high < 0 || low < 0) { return false; }
    out += char(high << 4 | low);
  }
  return true;
}

bool unescape(std::string_view text, std::string &out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) { return false; }
    switch (text[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

// A digest of 1 to digest_size octets: shorter ones are checked against the
// same cut.
bool fits(const brisal_hash *hash, const std::string &digest) {
  return !digest.empty() && digest.size() <= hash->digest_size;
}

// "ALG (NAME) = HEX" or "ALG (NAME)= HEX", ALG as tag_of writes it, a BLAKE2
// one perhaps with its size in bits after a hyphen.
bool parse_tagged(std::string_view line, bool escaped_name, const check_options &options,
                  listed_digest &out) {
  size_t open = line.find(" (");
  if (open == std::string_view::npos) { return false; }
  std::string_view tag = line.substr(0, open);
  size_t close = line.rfind(')');
  if (close == std::string_view::npos || close <= open + 2) { return false; }
  std::string_view after = line.substr(close + 1);
  if (after.substr(0, 3) == " = ") {
    after.remove_prefix(3);
  } else if (after.substr(0, 2) == "= ") {
    after.remove_prefix(2);
  } else {
    return false;
  }
  const brisal_hash *hash = nullptr;
  size_t bits = 0;
  for (const brisal_hash *const *entry = brisal_hashes; *entry != nullptr; ++entry) {
    std::string known = tag_of(*entry);
    if (tag == known) {
      hash = *entry;
      break;
    }
    if (is_blake2(*entry) && tag.size() > known.size() + 1 && tag.substr(0, known.size()) == known &&
        tag[known.size()] == '-') {
      std::string_view number = tag.substr(known.size() + 1);
      if (number.size() > 4 || number[0] == '0') { return false; }
      for (char c : number) {
        if (c < '0' || c > '9') { return false; }
        bits = 10 * bits + size_t(c - '0');
      }
      hash = *entry;
      break;
    }
  }
  if (hash == nullptr || (options.hash != nullptr && hash != options.hash)) { return false; }
  if (!decode_hex(after, out.digest) || !fits(hash, out.digest)) { return false; }
  if (bits != 0 && bits != 8 * out.digest.size()) { return false; }
  std::string_view name = line.substr(open + 2, close - open - 2);
  if (escaped_name) {
    if (!unescape(name, out.name)) { return false; }
  } else {
    out.name = name;
  }
  out.hash = hash;
  return true;
}

// "HEX  NAME" or "HEX *NAME", for the algorithm given with -a.
bool parse_untagged(std::string_view line, bool escaped_name, const check_options &options,
                    listed_digest &out) {
  if (options.hash == nullptr) { return false; }
  size_t end = 0;
  while (end < line.size() && hex_value(line[end]) >= 0) { ++end; }
  // A name of at least one octet after the two separating characters.
  if (end + 2 >= line.size() || line[end] != ' ' || (line[end + 1] != ' ' && line[end + 1] != '*')) {
    return false;
  }
  std::string_view name = line.substr(end + 2);
  if (!decode_hex(line.substr(0, end), out.digest) || !fits(options.hash, out.digest)) {
    return false;
  }
  if (escaped_name) {
    if (!unescape(name, out.name)) { return false; }
  } else {
    out.name = name;
  }
  out.hash = options.hash;
  return true;
}

// filesum's own "NAME: GROUPS ALG": read from the end, since the name may
// hold anything. The groups are 16 digits each but the last, 2 to 16; the
// first is preceded by the colon and space that end the name.
bool parse_own(std::string_view line, const check_options &options, listed_digest &out) {
  size_t space = line.rfind(' ');
  if (space == std::string_view::npos) { return false; }
  std::string algorithm(line.substr(space + 1));
  const brisal_hash *hash = find_algorithm(algorithm.c_str());
  if (hash == nullptr || (options.hash != nullptr && hash != options.hash)) { return false; }
  std::string_view rest = line.substr(0, space);
  std::string hex;
  bool last = true;
  for (;;) {
    size_t at = rest.rfind(' ');
    if (at == std::string_view::npos) { return false; }
    std::string_view group = rest.substr(at + 1);
    if (group.empty() || (last ? group.size() > 16 : group.size() != 16)) { return false; }
    hex.insert(0, group);
    last = false;
    rest = rest.substr(0, at);
    if (!rest.empty() && rest.back() == ':') { break; }
  }
  rest.remove_suffix(1);
  if (rest.empty() || !decode_hex(hex, out.digest) || !fits(hash, out.digest)) { return false; }
  out.name = rest;
  out.hash = hash;
  return true;
}

bool parse_line(std::string_view line, const check_options &options, listed_digest &out) {
  bool escaped_name = !line.empty() && line[0] == '\\';
  std::string_view body = escaped_name ? line.substr(1) : line;
  return parse_tagged(body, escaped_name, options, out) ||
         parse_untagged(body, escaped_name, options, out) ||
         (!escaped_name && parse_own(line, options, out));
}

// Reads one line, without its line feed, into `line`. Returns false at the
// end of the input; `too_long` says the line was cut at max_line octets
// (the rest is read and dropped).
bool read_line(std::FILE *f, std::string &line, bool &too_long) {
  line.clear();
  too_long = false;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    if (line.size() < max_line) {
      line += char(c);
    } else {
      too_long = true;
    }
  }
  return c != EOF || !line.empty() || too_long;
}

// The name as check mode prints it, as coreutils does: escaped as in a
// digest line when it holds a line feed, else as it is.
std::string shown_name(const std::string &name) {
  if (name.find('\n') == std::string::npos) { return name; }
  std::string shown = "\\";
  shown += escaped(name);
  return shown;
}

const char *plural(size_t count, const char *one, const char *many) { return count == 1 ? one : many; }

// Checks every line of one list; returns true when nothing failed.
bool check_list(std::FILE *list, const char *list_name, const check_options &options) {
  size_t line_number = 0, formatted = 0, misformatted = 0, unreadable = 0, mismatched = 0,
         matched = 0;
  std::string line;
  bool too_long;
  while (read_line(list, line, too_long)) {
    ++line_number;
    std::string_view text = line;
    // Leading blanks and a carriage return before the line feed are not
    // part of the line; empty lines and comments are skipped.
    while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) { text.remove_prefix(1); }
    if (!text.empty() && text.back() == '\r') { text.remove_suffix(1); }
    if (!too_long && (text.empty() || text[0] == '#')) { continue; }
    listed_digest entry;
    if (too_long || text.find('\0') != std::string_view::npos || !parse_line(text, options, entry)) {
      ++misformatted;
      if (options.warn) {
        std::string alg = options.hash != nullptr ? tag_of(options.hash) + " " : "";
        warning("%s: %zu: improperly formatted %schecksum line\n", list_name, line_number,
               alg.c_str());
      }
      continue;
    }
    ++formatted;
    std::FILE *f = std::fopen(entry.name.c_str(), "rb");
    if (f == nullptr && options.ignore_missing && errno == ENOENT) { continue; }
    bool read = false;
    std::string digest(entry.digest.size(), '\0');
    if (f == nullptr) {
      warning("Cannot open `%s': %s\n", entry.name.c_str(), std::strerror(errno));
    } else {
      read = digest_file(entry.hash, digest.size(), f, reinterpret_cast<uint8_t *>(digest.data()));
      if (!read) { warning("Reading `%s' failed: %s\n", entry.name.c_str(), std::strerror(errno)); }
      std::fclose(f);
    }
    const char *verdict;
    if (!read) {
      ++unreadable;
      verdict = "FAILED open or read";
    } else if (digest != entry.digest) {
      ++mismatched;
      verdict = "FAILED";
    } else {
      ++matched;
      verdict = options.quiet ? nullptr : "OK";
    }
    if (verdict != nullptr && !options.status) {
      std::string result = shown_name(entry.name);
      result += ": ";
      result += verdict;
      result += '\n';
      put(result);
    }
  }
  if (std::ferror(list)) {
    warning("Reading `%s' failed: %s\n", list_name, std::strerror(errno));
    return false;
  }
  if (formatted == 0) {
    warning("%s: no properly formatted checksum lines found\n", list_name);
    return false;
  }
  if (!options.status) {
    if (misformatted != 0) {
      warning("WARNING: %zu %s improperly formatted\n", misformatted,
             plural(misformatted, "line is", "lines are"));
    }
    if (unreadable != 0) {
      warning("WARNING: %zu %s could not be read\n", unreadable,
             plural(unreadable, "listed file", "listed files"));
    }
    if (mismatched != 0) {
      warning("WARNING: %zu computed %s did NOT match\n", mismatched,
             plural(mismatched, "checksum", "checksums"));
    }
    if (options.ignore_missing && matched == 0 && mismatched == 0 && unreadable == 0) {
      warning("%s: no file was verified\n", list_name);
    }
  }
  return mismatched == 0 && unreadable == 0 && (!options.strict || misformatted == 0) &&
         (!options.ignore_missing || matched + mismatched + unreadable != 0);
}

// Runs check mode over the lists named (standard input when none); returns
// the exit status.
int check_lists(int count, char **names, const check_options &options) {
  bool ok = true;
  if (count == 0) {
    ok = check_list(stdin, "standard input", options);
  }
  for (int i = 0; i < count; ++i) {
    std::FILE *list = std::fopen(names[i], "rb");
    if (list == nullptr) {
      warning("Cannot open `%s': %s\n", names[i], std::strerror(errno));
      ok = false;
      continue;
    }
    ok = check_list(list, names[i], options) && ok;
    std::fclose(list);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  set_write_failure_message("Write failed: %s\n");
  const char *algorithm = nullptr;
  size_t length = 0;
  int raw = 0;
  line_style style = line_style::own;
  const char *style_option = nullptr;  // --tag or --untagged, for the messages
  bool check = false;
  const char *check_only_option = nullptr;  // the last option that needs --check
  check_options options;

  int c;
  while ((c = getopt_long(argc, argv, "Va:l:cw", long_options, nullptr)) != -1) {
    switch (c) {
      case OPT_HELP:
        put(help_text);
        finish_output();
        return 0;
      case 'V':
        put("filesum (brisal " BRISAL_VERSION ")\n");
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
      case OPT_TAG:
        style = line_style::tag;
        style_option = "tag";
        break;
      case OPT_UNTAGGED:
        style = line_style::untagged;
        style_option = "untagged";
        break;
      case 'c':
        check = true;
        break;
      case OPT_QUIET:
        options.quiet = true;
        check_only_option = "quiet";
        break;
      case OPT_STATUS:
        options.status = true;
        check_only_option = "status";
        break;
      case OPT_STRICT:
        options.strict = true;
        check_only_option = "strict";
        break;
      case OPT_IGNORE_MISSING:
        options.ignore_missing = true;
        check_only_option = "ignore-missing";
        break;
      case 'w':
        options.warn = true;
        check_only_option = "warn";
        break;
      default:
        // getopt_long has already said what was wrong.
        return EXIT_FAILURE;
    }
  }

  if (raw && style_option != nullptr) {
    die("Options --raw and --%s cannot be combined.\n", style_option);
  }
  if (check && (raw || style_option != nullptr)) {
    die("Option --%s is meaningless with --check.\n", raw ? "raw" : style_option);
  }
  if (!check && check_only_option != nullptr) {
    die("Option --%s is meaningful only with --check.\n", check_only_option);
  }
  if (algorithm == nullptr && !check) {
    die("Algorithm argument (-a option) is mandatory.\n"
        "See filesum --help for further information.\n");
  }
  const brisal_hash *hash = algorithm != nullptr ? find_algorithm(algorithm) : nullptr;
  if (algorithm != nullptr && hash == nullptr) {
    die("Hash algorithm `%s' not supported or .\n"
        "Use filesum --list to list available algorithms.\n",
        algorithm);
  }
  if (hash != nullptr) {
    if (length == 0) {
      length = hash->digest_size;
    } else if (length > hash->digest_size) {
      die("Length argument %d too large for selected algorithm.\n", int(length));
    }
  }

  if (check) {
    options.hash = hash;
    int status = check_lists(argc - optind, argv + optind, options);
    finish_output();
    return status;
  }

  if (raw) { style = line_style::raw; }
  auto *digest = static_cast<uint8_t *>(xalloc(length));
  if (optind == argc) {
    if (!digest_file(hash, length, stdin, digest)) {
      die("Reading standard input failed: %s\n", std::strerror(errno));
    }
    put(digest_line(style, hash, length, digest, nullptr));
  } else {
    for (int i = optind; i < argc; ++i) {
      const char *name = argv[i];
      std::FILE *f = std::fopen(name, "rb");
      if (f == nullptr) { die("Cannot open `%s': %s\n", name, std::strerror(errno)); }
      if (!digest_file(hash, length, f, digest)) {
        die("Reading `%s' failed: %s\n", name, std::strerror(errno));
      }
      std::fclose(f);
      put(digest_line(style, hash, length, digest, name));
    }
  }
  std::free(digest);

  finish_output();
  return 0;
}
