// SPDX-License-Identifier: MIT
// Feeds arbitrary octets through listform's reader, scanner and parser, in
// the advanced syntax the converter uses and in the canonical one. A fatal
// input comes back here through the harness; every token must satisfy the
// parser's invariants, and no atom may outgrow the input it came from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "parse.h"

namespace {

// The records live outside the frames that a fatal exit unwinds, so nothing the
// parser changed is lost when a fatal input jumps back.
struct run {
  std::FILE *file;
  sexp_input input;
  sexp_parser parser;
  sexp_compound_token token;
};
run current;

void check(bool condition) {
  if (!condition) { std::abort(); }
}

void parse_everything(size_t size) {
  for (;;) {
    sexp_parse(&current.parser, &current.token);
    const sexp_parser &parser = current.parser;
    const sexp_compound_token &token = current.token;
    check(parser.level >= 1);
    check(parser.transport == 0 || parser.transport <= parser.level);
    check(token.type == SEXP_STRING || token.type == SEXP_DISPLAY || token.type == SEXP_COMMENT ||
          token.type == SEXP_LIST_START || token.type == SEXP_LIST_END || token.type == SEXP_EOF);
    check(token.string.size <= size && token.display.size <= size);
    if (token.type == SEXP_EOF) {
      check(parser.level == 1 && parser.transport == 0 && current.input.coding == nullptr);
      // End of input is given again on every later call.
      sexp_parse(&current.parser, &current.token);
      check(current.token.type == SEXP_EOF);
      return;
    }
  }
}

void parse_in(const uint8_t *data, size_t size, sexp_mode mode) {
  // fmemopen reads the octets in place; "r" never writes to them.
  current.file = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (current.file == nullptr) { std::abort(); }
  fuzz_small_buffer(current.file, size);
  sexp_input_init(&current.input, current.file);
  sexp_parse_init(&current.parser, &current.input, mode);
  sexp_compound_token_init(&current.token);
  fuzz_catch_die([size] {
    sexp_get_char(&current.input);
    parse_everything(size);
  });
  sexp_compound_token_clear(&current.token);
  std::fclose(current.file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  fuzz_quiet_stderr();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  parse_in(data, size, SEXP_ADVANCED);
  parse_in(data, size, SEXP_CANONICAL);
  return 0;
}
