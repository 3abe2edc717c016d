// SPDX-License-Identifier: MIT
// listform's expression parser: pulls tokens from the scanner (input.h),
// keeps the list level, folds a display hint and its atom into one token and
// unwraps transport blocks, so that its caller sees only item-level tokens.
// Every failure ends the run through die (misc.h).
#pragma once

#include <brisal/buffer.h>

#include "input.h"

// The token handed to the caller, filled in place by sexp_parse. `type` is
// one of SEXP_STRING, SEXP_DISPLAY, SEXP_COMMENT, SEXP_LIST_START,
// SEXP_LIST_END and SEXP_EOF. `display` holds the hint (SEXP_DISPLAY);
// `string` the atom (SEXP_STRING, SEXP_DISPLAY) or the comment's text (from
// ';' up to, not including, the line feed). For the other types the buffers
// hold stale contents. The buffers are reused from token to token and
// released only by sexp_compound_token_clear.
struct sexp_compound_token {
  sexp_token type;
  brisal_buffer display;
  brisal_buffer string;
};

// The parser's state, owned by the caller.
struct sexp_parser {
  sexp_input *input;   // the reader tokens come from; not owned
  sexp_mode mode;      // syntax accepted outside transport blocks
  unsigned level;      // 1 at the top, +1 per open list, +1 while a transport block is open
  unsigned transport;  // 0, or the level at which the open transport block began
};

// sexp_compound_token_init sets `type` to SEXP_STRING and starts both
// buffers empty with the default allocator.
void sexp_compound_token_init(sexp_compound_token *token);

// sexp_compound_token_clear frees both buffers' storage (display, then
// string); `type` is left as it was.
void sexp_compound_token_clear(sexp_compound_token *token);

// sexp_parse_init binds `parser` to the initialised reader `input` and the
// syntax `mode` (the converter passes SEXP_ADVANCED, which accepts every
// input syntax), at level 1 with no transport block open. The caller reads
// the first character with sexp_get_char before the first sexp_parse.
void sexp_parse_init(sexp_parser *parser, sexp_input *input, sexp_mode mode);

// sexp_parse reads as many tokens as needed and leaves the next item-level
// token in `token`. Inside a transport block tokens are read in the
// canonical syntax, and the block's closing brace is consumed as soon as its
// one item is complete. After SEXP_EOF at the top level it keeps returning
// SEXP_EOF. Dies with "Syntax error.\n", "Unmatched end of list.\n",
// "Unmatched end of list in transport encoded data.\n", "Unexpected end of
// file.\n", "Unexpected end of transport encoding.\n" or "Unexpected end of
// display hint.\n" (a ']' where an item is expected), besides the scanner's
// messages.
void sexp_parse(sexp_parser *parser, sexp_compound_token *token);
