// SPDX-License-Identifier: MIT
// The expression parser of listform.
#include "parse.h"

#include <cassert>
#include <climits>
#include <cstdlib>

#include "misc.h"

// The syntax is picked from `transport` before the read, so sexp_parse clears that field only
// after the closing brace has been checked here.
void sexp_parse_check_token(sexp_parser *parser, sexp_token expected, brisal_buffer *string) {
  sexp_get_token(parser->input, sexp_parse_syntax(parser), string);
  if (parser->input->token != expected) { sexp_input_fail(parser->input, "Syntax error.\n"); }
}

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
  // Starting at 1 keeps the level unequal to a `transport` of 0, and an unmatched list end shows
  // by bringing it down to 0.
  parser->level = 1;
  parser->transport = 0;
}
