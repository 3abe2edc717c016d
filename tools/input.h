// SPDX-License-Identifier: MIT
// listform's reading side, lowest layers: the character reader, which keeps
// one character of look-ahead and decodes base16 and base64 stretches on the
// fly, and the token scanner built on it.
//
// Every operation here either completes or ends the program through die
// (misc.h) with the message of the failure; none returns an error code.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <cstdio>

#include <brisal/buffer.h>
#include <brisal/coding.h>

#include "position.h"
#include "sexp.h"

// The class of the reader's current character.
enum sexp_char_type : int {
  SEXP_NORMAL_CHAR = 0,  // c holds an octet: raw, or decoded while a coding is active
  SEXP_EOF_CHAR = 1,     // the stream is exhausted; c keeps its previous value
  SEXP_END_CHAR = 2,     // the raw terminator of the active coding; c holds it
};

// The reader record. A plain value kept by its user; nothing in it is
// allocated or freed here.
struct sexp_input {
  std::FILE *file;              // not owned: the caller keeps it open
  sexp_char_type ctype;         // class of the current character
  uint8_t c;                    // the current character
  const brisal_coding *coding;  // active decoder (brisal_base16 or brisal_base64), or null
  brisal_coding_state code_state;  // the active decoder's state
  uint8_t terminator;           // raw character closing the active stretch: # | or }
  sexp_token token;             // type of the token most recently scanned
  // The counted stream behind `file`, for the location line after a
  // failure, or null: failures then say only their message.
  sexp_counted_source *source;
  sexp_position failed_at;      // where the last failure was, when counted
};

// sexp_input_init binds `input` to `file`, which `source` counts (null: the
// input's positions are not known), and leaves no coding active. It sets no
// other field: call sexp_get_char once before the first token.
void sexp_input_init(sexp_input *input, std::FILE *file, sexp_counted_source *source = nullptr);

// sexp_input_fail ends the run with a failure of the reading side: the
// formatted message and, when the input is counted, after it the line
// "listform: at line L, column C (octet N of the input).\n" for the current
// character, or for the end of the input once the stream has met it (or a
// read error). The place is also left in input->failed_at.
[[noreturn]] void sexp_input_fail(sexp_input *input, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// sexp_input_fail_back is sexp_input_fail for the character `back` octets
// of input before the last one read.
[[noreturn]] void sexp_input_fail_back(sexp_input *input, size_t back, const char *message);

// sexp_get_token scans one token starting at the current character and
// leaves its type in input->token. For SEXP_STRING and SEXP_COMMENT,
// `string` is emptied first (its storage kept) and then holds the atom's
// octets or the comment's text (from ';' up to, not including, the line
// feed); for every other token it is left untouched. On return the character
// after the token is current. `mode` is SEXP_ADVANCED or SEXP_CANONICAL; in
// canonical mode only brackets and length-prefixed verbatim atoms are
// accepted. SEXP_TRANSPORT_START leaves base64 decoding active until the
// scan that returns SEXP_CODING_END. Every malformed construct dies with its
// message.
inline void sexp_get_token(sexp_input *input, sexp_mode mode, brisal_buffer *string);

// The steps below are the scanner's own; they are declared here so that
// tests can drive each one directly, and the per-character ones are inline
// because they run once for nearly every input octet. The converter's other
// units call only sexp_input_init, sexp_get_char and sexp_get_token.

// sexp_input_raw_end handles a raw read that gave no octet: it dies with
// "Read error: %s\n" when the stream reports an error, and otherwise sets
// ctype to SEXP_EOF_CHAR, leaving c unchanged.
void sexp_input_raw_end(sexp_input *input);

// sexp_get_coded_char is sexp_get_char while a coding is active.
void sexp_get_coded_char(sexp_input *input);

// sexp_next_char's failure: dies with "Unexpected end of file.\n".
[[noreturn]] void sexp_input_unexpected_end(sexp_input *input);

// sexp_push_char's failure: dies with "Virtual memory exhasuted.\n".
[[noreturn]] void sexp_input_out_of_memory(sexp_input *input);

// sexp_get_raw_char makes the next raw octet current: no decoding, no
// terminator test. Dies with "Read error: %s\n".
inline void sexp_get_raw_char(sexp_input *input) {
  // The programs are single-threaded: the unlocked read is an inline step
  // through the stream's buffer.
  const int c = getc_unlocked(input->file);
  if (c != EOF) [[likely]] {
    input->c = static_cast<uint8_t>(c);
    input->ctype = SEXP_NORMAL_CHAR;
  } else {
    sexp_input_raw_end(input);
  }
}

// sexp_get_char makes the next character current, decoded while a coding is
// active: it consumes raw characters until one decoded octet comes out
// (SEXP_NORMAL_CHAR) or the raw terminator is read (SEXP_END_CHAR; the
// decoder never sees it). Without a coding, end of input gives
// SEXP_EOF_CHAR with c unchanged. Dies with "Read error: %s\n",
// "Unexpected end of file in coded data.\n" or "Invalid coded data.\n".
inline void sexp_get_char(sexp_input *input) {
  if (input->coding != nullptr) {
    sexp_get_coded_char(input);
  } else {
    sexp_get_raw_char(input);
  }
}

// sexp_next_char is sexp_get_char that insists on a normal character and
// returns it; end of input or the active coding's terminator dies with
// "Unexpected end of file.\n".
inline uint8_t sexp_next_char(sexp_input *input) {
  sexp_get_char(input);
  if (input->ctype != SEXP_NORMAL_CHAR) [[unlikely]] { sexp_input_unexpected_end(input); }
  return input->c;
}

// sexp_push_char appends the current (normal) character to `buffer`; dies
// with "Virtual memory exhasuted.\n" when the buffer cannot grow.
inline void sexp_push_char(sexp_input *input, brisal_buffer *buffer) {
  assert(input->ctype == SEXP_NORMAL_CHAR);
  if (buffer->size >= buffer->capacity && !brisal_buffer_grow(buffer, 1)) [[unlikely]] {
    sexp_input_out_of_memory(input);
  }
  buffer->data[buffer->size++] = input->c;
}

// sexp_reserve makes room for `count` more octets in `string`; dies with
// "Virtual memory exhasuted.\n" when the buffer cannot grow.
inline void sexp_reserve(sexp_input *input, brisal_buffer *string, size_t count) {
  if (string->capacity - string->size < count && !brisal_buffer_grow(string, count)) [[unlikely]] {
    sexp_input_out_of_memory(input);
  }
}

// sexp_input_start_coding opens a coded stretch closed by the raw character
// `terminator`. No coding may be active. The current character is not
// touched: the stretch's first character is read afterwards.
void sexp_input_start_coding(sexp_input *input, const brisal_coding *coding, uint8_t terminator);

// sexp_input_end_coding closes the active stretch after the decoder's final
// check ("Invalid coded data.\n" when the text stopped inside a unit). The
// terminator stays current; the next sexp_get_char reads raw input again.
void sexp_input_end_coding(sexp_input *input);

// sexp_scan_token is sexp_get_token for every token but a bracket, which
// sexp_get_token takes inline.
void sexp_scan_token(sexp_input *input, sexp_mode mode, brisal_buffer *string);

// A bracket is a token of one character: when the current character is
// one, sexp_take_bracket makes it the token, reads the character after it
// and returns true.
inline bool sexp_take_bracket(sexp_input *input) {
  const sexp_token bracket = sexp_bracket_tokens[input->c];
  if (bracket == SEXP_EOF) { return false; }
  input->token = bracket;
  sexp_get_char(input);
  return true;
}

// Brackets are half the tokens of most input, and need nothing but the
// character after them.
inline void sexp_get_token(sexp_input *input, sexp_mode mode, brisal_buffer *string) {
  if (input->ctype == SEXP_NORMAL_CHAR && sexp_take_bracket(input)) [[likely]] { return; }
  sexp_scan_token(input, mode, string);
}
