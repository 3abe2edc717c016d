// SPDX-License-Identifier: MIT
// listform's lane: the walk over a run of brackets and verbatim atoms taken
// straight from the input stream's buffer, written straight to the output,
// without the scanner's token buffer, the parser's switch or a call per
// token. It takes a token only when the token and the character after it
// are wholly held, and leaves the reader, the parser, the walk and the
// writer as the token-at-a-time path would have left them after the same
// tokens; every other token, and every error, is left to that path.
#pragma once

#include <cstddef>

#include "listform.h"

// Whether the lane may take the next token: no coding is active on input,
// no transport block is open and the current character is normal and
// begins a bracket or a verbatim atom.
inline bool lane_applies(const sexp_parser *parser) {
  const sexp_input *input = parser->input;
  const uint8_t c = input->c;
  return input->ctype == SEXP_NORMAL_CHAR && input->coding == nullptr && parser->transport == 0 &&
         (c == '(' || c == ')' || sexp_is(c, SEXP_DIGIT_CHAR));
}

// Both lanes are called where the walk of convert_item reads the next token
// of the innermost of `depth` (at least 1) open lists, and return the depth
// after the tokens they took: 0 when the outermost list closed, which ends
// the item. lane_canonical writes each token in the canonical syntax (to
// the stream, the hash or the open transport encoder, as the writer routes
// it); lane_advanced in the advanced syntax, laying the lists of `walk` out
// as the walk does.
size_t lane_canonical(sexp_parser *parser, sexp_output *output, size_t depth);
size_t lane_advanced(sexp_parser *parser, sexp_output *output, list_walk *walk, size_t depth);

// lane_put_element writes an element of the open list `list` in the
// advanced layout, what comes before it (nothing, a space or a line break)
// included: the atom `atom`, or an open parenthesis when it is null.
void lane_put_element(sexp_output *output, list_state *list, const brisal_buffer *atom);
