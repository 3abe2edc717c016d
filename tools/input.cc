#include "input.h"

#include <cstdlib>

void sexp_input_init(sexp_input *input, std::FILE *file) {
  input->file = file;
  input->coding = nullptr;
}
void sexp_get_char(sexp_input *input) { input->ctype = SEXP_EOF_CHAR; }
void sexp_get_token(sexp_input *input, sexp_mode, brisal_buffer *) { input->token = SEXP_EOF; }
void sexp_get_raw_char(sexp_input *input) { input->ctype = SEXP_EOF_CHAR; }
uint8_t sexp_next_char(sexp_input *) { std::abort(); }
void sexp_push_char(sexp_input *, brisal_buffer *) { std::abort(); }
void sexp_input_start_coding(sexp_input *, const brisal_coding *, uint8_t) { std::abort(); }
void sexp_input_end_coding(sexp_input *) { std::abort(); }
