// Drives listform's whole conversion, reader to writer, over arbitrary
// octets in every output syntax and in hash mode. A fatal input comes back
// here through die_handler. Invariants: an input is refused in every syntax
// or in none; what was written in any syntax reads back to the same
// canonical octets; canonical output converts to itself; a fingerprint is
// one line of hexadecimal digits per expression.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listform.h"
#include "misc.h"

namespace {

std::jmp_buf fatal_return;

[[noreturn]] void return_to_fuzzer() { std::longjmp(fatal_return, 1); }

// The records live outside the frame that calls setjmp, so nothing the
// conversion changed is lost when a fatal input jumps back.
struct run {
  std::FILE *in;
  char in_buffer[13];  // the input stream's buffer, for the small ones
  std::FILE *out;
  char *written;
  size_t written_size;
  sexp_input input;
  sexp_parser parser;
  sexp_compound_token token;
  sexp_output output;
  list_walk walk;
  alignas(std::max_align_t) uint8_t hash_ctx[1024];  // as xalloc would align it
  bool accepted;
};
run current;

void check(bool condition) {
  if (!condition) { std::abort(); }
}

// Converts `data` as listform would with `options`; true when the whole
// input was accepted, with what was written in *result.
bool convert(const std::string &data, const conversion_options &options, std::string *result) {
  current.in = fmemopen(const_cast<char *>(data.data()), data.size(), "r");
  current.written = nullptr;
  current.written_size = 0;
  current.out = open_memstream(&current.written, &current.written_size);
  check(current.in != nullptr && current.out != nullptr);
  // Most inputs get a stream buffer of a few octets (the size depends on
  // the input's length), so that tokens straddle its refills everywhere;
  // the rest keep the default buffer, which holds a whole input.
  // (glibc keeps its own buffer size unless it is given the buffer too.)
  if (data.size() % 13 != 0) {
    std::setvbuf(current.in, current.in_buffer, _IOFBF, data.size() % 13);
  }
  sexp_input_init(&current.input, current.in);
  sexp_parse_init(&current.parser, &current.input, SEXP_ADVANCED);
  sexp_compound_token_init(&current.token);
  list_walk_init(&current.walk);
  sexp_output_init(&current.output, current.out, static_cast<uint32_t>(options.width),
                   options.use_hex);
  if (options.hash != nullptr) {
    check(options.hash->context_size <= sizeof current.hash_ctx);
    sexp_output_hash_init(&current.output, options.hash, current.hash_ctx);
  }
  current.accepted = false;
  if (setjmp(fatal_return) == 0) {
    convert_expressions(&current.parser, &current.token, &current.output, &current.walk,
                        &options);
    current.accepted = true;
  }
  sexp_compound_token_clear(&current.token);
  list_walk_clear(&current.walk);
  std::fclose(current.in);
  std::fclose(current.out);
  result->assign(current.written, current.written_size);
  std::free(current.written);
  return current.accepted;
}

conversion_options syntax(sexp_mode mode, int use_hex, long width) {
  return {mode, use_hex, 0, 0, width, nullptr};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The messages of refused inputs would drown the fuzzer's own report:
  // send them to /dev/null while the converter runs (the fuzzer and the
  // sanitizers keep their own handle on standard error).
  static std::FILE *const quiet = std::fopen("/dev/null", "w");
  std::FILE *const saved_stderr = stderr;
  if (quiet != nullptr) { stderr = quiet; }
  die_handler = return_to_fuzzer;

  const std::string input(reinterpret_cast<const char *>(data), size);
  // The line width comes from the input's length, so that every width
  // meets every kind of input over a run.
  static constexpr long widths[] = {0, 5, 16, 72, 1, 11};
  const long width = widths[size % (sizeof widths / sizeof widths[0])];

  std::string canonical;
  const bool accepted = convert(input, syntax(SEXP_CANONICAL, 0, width), &canonical);
  const conversion_options others[] = {
      syntax(SEXP_ADVANCED, 0, width),
      syntax(SEXP_ADVANCED, 1, width),
      syntax(SEXP_TRANSPORT, 0, width),
  };
  for (const conversion_options &options : others) {
    std::string written, back;
    check(convert(input, options, &written) == accepted);
    if (!accepted) { continue; }
    check(convert(written, syntax(SEXP_CANONICAL, 0, 72), &back));
    check(back == canonical);
  }
  if (accepted) {
    std::string again;
    check(convert(canonical, syntax(SEXP_CANONICAL, 0, 0), &again));
    check(again == canonical);
  }

  conversion_options hash = syntax(SEXP_CANONICAL, 0, width);
  hash.hash = &brisal_sha1;
  std::string digests;
  check(convert(input, hash, &digests) == accepted);
  if (accepted) {
    for (char c : digests) {
      check((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '\n');
    }
    check(digests.empty() || digests.back() == '\n');
  }

  die_handler = nullptr;
  stderr = saved_stderr;
  return 0;
}
