// SPDX-License-Identifier: MIT
// listform's expression parser: pulls tokens from the scanner (input.h),
// keeps the list level, folds a display hint and its atom into one token and
// unwraps transport blocks, so that its caller sees only item-level tokens.
// Every failure ends the run through die (misc.h).
#pragma once

#include <cassert>
#include <climits>
#include <cstdlib>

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
inline void sexp_parse(sexp_parser *parser, sexp_compound_token *token);

// The steps of sexp_parse, which is inline: its caller's walk runs it for
// every token.

// Inside a transport block everything is canonical, whatever the parser's
// own syntax.
inline sexp_mode sexp_parse_syntax(const sexp_parser *parser) {
  return parser->transport != 0 ? SEXP_CANONICAL : parser->mode;
}

// Reads one token into `string` and insists on the type `expected`; dies
// with "Syntax error.\n" otherwise.
void sexp_parse_check_token(sexp_parser *parser, sexp_token expected, brisal_buffer *string);

// One more level; the count must not wrap round and lose track of where the
// lists and the transport block began.
inline void sexp_parse_enter_level(sexp_parser *parser) {
  if (parser->level == UINT_MAX) [[unlikely]] {
    sexp_input_fail(parser->input, "Expression nested too deeply.\n");
  }
  ++parser->level;
}

inline void sexp_parse(sexp_parser *parser, sexp_compound_token *token) {
  for (;;) {
    sexp_get_token(parser->input, sexp_parse_syntax(parser), &token->string);
    switch (parser->input->token) {
      case SEXP_STRING:
        token->type = SEXP_STRING;
        break;
      case SEXP_COMMENT:
        token->type = SEXP_COMMENT;
        return;
      case SEXP_LIST_START:
        sexp_parse_enter_level(parser);
        token->type = SEXP_LIST_START;
        return;
      case SEXP_LIST_END:
        if (parser->level == parser->transport) {
          sexp_input_fail(parser->input, "Unmatched end of list in transport encoded data.\n");
        }
        if (--parser->level == 0) { sexp_input_fail(parser->input, "Unmatched end of list.\n"); }
        token->type = SEXP_LIST_END;
        break;
      case SEXP_EOF:
        if (parser->level > 1) { sexp_input_fail(parser->input, "Unexpected end of file.\n"); }
        token->type = SEXP_EOF;
        return;
      case SEXP_DISPLAY_START:
        // The hint, its closing bracket (read into `display` too, which the
        // scanner leaves untouched for a bracket) and the atom it qualifies.
        sexp_parse_check_token(parser, SEXP_STRING, &token->display);
        sexp_parse_check_token(parser, SEXP_DISPLAY_END, &token->display);
        sexp_parse_check_token(parser, SEXP_STRING, &token->string);
        token->type = SEXP_DISPLAY;
        break;
      case SEXP_TRANSPORT_START:
        sexp_parse_enter_level(parser);
        parser->transport = parser->level;
        continue;
      case SEXP_CODING_END:
        sexp_input_fail(parser->input, "Unexpected end of transport encoding.\n");
      case SEXP_DISPLAY_END:
        sexp_input_fail(parser->input, "Unexpected end of display hint.\n");
      case SEXP_DISPLAY:
        // The scanner never produces this type: it would be a fault here.
        std::abort();
    }

    // The item just completed may be the one a transport block carries: then
    // its closing brace comes next and nothing else may.
    if (parser->level != parser->transport) { return; }
    sexp_parse_check_token(parser, SEXP_CODING_END, &token->string);
    assert(parser->transport != 0 && parser->level == parser->transport);
    --parser->level;
    parser->transport = 0;
    return;
  }
}
