// SPDX-License-Identifier: MIT
// The expression parser of listform.
#include "parse.h"

#include <cassert>
#include <climits>
#include <cstdlib>

#include "misc.h"

namespace {

// Inside a transport block everything is canonical, whatever the parser's
// own syntax.
sexp_mode syntax_in_force(const sexp_parser *parser) {
  return parser->transport != 0 ? SEXP_CANONICAL : parser->mode;
}

// Reads one token into `string` and insists on the type `expected`.
void sexp_check_token(sexp_parser *parser, sexp_token expected, brisal_buffer *string) {
  sexp_get_token(parser->input, syntax_in_force(parser), string);
  if (parser->input->token != expected) { sexp_input_fail(parser->input, "Syntax error.\n"); }
}

// One more level; the count must not wrap round and lose track of where the
// lists and the transport block began.
void enter_level(sexp_parser *parser) {
  if (parser->level == UINT_MAX) { sexp_input_fail(parser->input, "Expression nested too deeply.\n"); }
  ++parser->level;
}

}  // namespace

void sexp_compound_token_init(sexp_compound_token *token) {
  token->type = SEXP_STRING;
  brisal_buffer_init(&token->display);
  brisal_buffer_init(&token->string);
}

void sexp_compound_token_clear(sexp_compound_token *token) {
  brisal_buffer_clear(&token->display);
  brisal_buffer_clear(&token->string);
}

void sexp_parse_init(sexp_parser *parser, sexp_input *input, sexp_mode mode) {
  parser->input = input;
  parser->mode = mode;
  parser->level = 1;
  parser->transport = 0;
}

void sexp_parse(sexp_parser *parser, sexp_compound_token *token) {
  for (;;) {
    sexp_get_token(parser->input, syntax_in_force(parser), &token->string);
    switch (parser->input->token) {
      case SEXP_STRING:
        token->type = SEXP_STRING;
        break;
      case SEXP_COMMENT:
        token->type = SEXP_COMMENT;
        return;
      case SEXP_LIST_START:
        enter_level(parser);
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
        sexp_check_token(parser, SEXP_STRING, &token->display);
        sexp_check_token(parser, SEXP_DISPLAY_END, &token->display);
        sexp_check_token(parser, SEXP_STRING, &token->string);
        token->type = SEXP_DISPLAY;
        break;
      case SEXP_TRANSPORT_START:
        enter_level(parser);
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
    sexp_check_token(parser, SEXP_CODING_END, &token->string);
    assert(parser->transport != 0 && parser->level == parser->transport);
    --parser->level;
    parser->transport = 0;
    return;
  }
}
