#include "parse.h"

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
void sexp_parse(sexp_parser *, sexp_compound_token *token) { token->type = SEXP_EOF; }
