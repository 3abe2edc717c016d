// SPDX-License-Identifier: MIT
// listform's lane: the walk over a run of brackets and verbatim atoms taken
// straight from the input stream's buffer, written straight to the output,
// without the scanner's token buffer, the parser's switch or a call per
// token. It takes a token only when the token and the character after it
// are wholly held, and leaves the reader, the parser, the walk and the
// writer as the token-at-a-time path would have left them after the same
// tokens; every other token, and every error, is left to that path.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "listform.h"
#include "stream_buffer.h"

// Whether an octet begins a token the lane takes: 1 for a bracket, 2 for a
// digit, else 0.
inline constexpr std::array<uint8_t, 256> lane_starts = [] {
  std::array<uint8_t, 256> table{};
  table['('] = 1;
  table[')'] = 1;
  for (char c = '0'; c <= '9'; ++c) { table[uint8_t(c)] = 2; }
  return table;
}();

// Whether the lane may take the next token: no coding is active on input,
// no transport block is open and the current character is normal and
// begins a bracket or a verbatim atom. A bracket alone, followed by white
// space or an advanced token as in advanced input, is cheaper to take the
// token-at-a-time way.
inline bool lane_applies(const sexp_parser *parser) {
  const sexp_input *input = parser->input;
  const uint8_t start = lane_starts[input->c];
  if (start == 0 || input->ctype != SEXP_NORMAL_CHAR || input->coding != nullptr ||
      parser->transport != 0) {
    return false;
  }
  if (start == 2) { return true; }
  const std::span<const uint8_t> held = stream_unread(input->file);
  return !held.empty() && lane_starts[held[0]] != 0;
}

// Both lanes are called where the walk of convert_item reads the next token
// of the innermost of `depth` (at least 1) open lists, and return the depth
// after the tokens they took: 0 when the outermost list closed, which ends
// the item. lane_canonical writes each token in the canonical syntax (to
// the stream, the hash or the open transport encoder, as the writer routes
// it); lane_advanced in the advanced syntax, laying the lists of `walk` out
// as the walk does.
// They stay out of line: a call takes a whole run, and the walk's own loop
// stays small enough to keep the parser inline.
[[gnu::noinline]] size_t lane_canonical(sexp_parser *parser, sexp_output *output, size_t depth);
[[gnu::noinline]] size_t lane_advanced(sexp_parser *parser, sexp_output *output, list_walk *walk,
                                       size_t depth);
