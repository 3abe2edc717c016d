// The character reader and the token scanner of listform.
#include "input.h"

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "misc.h"

namespace {

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

bool is_token_start(sexp_input *input) {
  return input->ctype == SEXP_NORMAL_CHAR && input->c < 128 && sexp_token_chars[input->c] != 0;
}

// Value of a hexadecimal digit of either case, or -1.
int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') { return c - '0'; }
  if (c >= 'a' && c <= 'f') { return c - 'a' + 10; }
  if (c >= 'A' && c <= 'F') { return c - 'A' + 10; }
  return -1;
}

// The octet of "\xHH": exactly two hexadecimal digits.
uint8_t get_hex_escape(sexp_input *input) {
  unsigned value = 0;
  for (int i = 0; i < 2; ++i) {
    int digit = hex_value(sexp_next_char(input));
    if (digit < 0) { die("Invalid escape sequence.\n"); }
    value = value * 16 + unsigned(digit);
  }
  return uint8_t(value);
}

// The octet of "\oOOO": exactly three octal digits, at most 0377.
uint8_t get_octal_escape(sexp_input *input) {
  unsigned value = 0;
  for (int i = 0; i < 3; ++i) {
    uint8_t c = sexp_next_char(input);
    if (c < '0' || c > '7') { die("Invalid escape sequence.\n"); }
    value = value * 8 + unsigned(c - '0');
  }
  if (value > 0377) { die("Invalid escape sequence.\n"); }
  return uint8_t(value);
}

// The next character of a quoted string, escapes resolved: 0 at the closing
// double quote, 1 with the string's next octet current.
int sexp_get_quoted_char(sexp_input *input) {
  uint8_t c = sexp_next_char(input);
  for (;;) {
    if (c == '"') { return 0; }
    if (c != '\\') { return 1; }
    uint8_t escape = sexp_next_char(input);
    switch (escape) {
      case 'b': input->c = '\b'; return 1;
      case 't': input->c = '\t'; return 1;
      case 'n': input->c = '\n'; return 1;
      case 'f': input->c = '\f'; return 1;
      case 'r': input->c = '\r'; return 1;
      case 'x': input->c = get_hex_escape(input); return 1;
      case 'o': input->c = get_octal_escape(input); return 1;
      case '\n':
      case '\r': {
        // A line continuation: the backslash and a line break of one or two
        // characters (LF, CR, LF CR or CR LF) give nothing, and the character
        // after them is examined afresh, so it may end the string or begin
        // another escape.
        c = sexp_next_char(input);
        if (c != escape && (c == '\n' || c == '\r')) { c = sexp_next_char(input); }
        continue;
      }
      default:
        // Any other octet stands for itself, the backslash dropped.
        return 1;
    }
  }
}

void sexp_get_token_string(sexp_input *input, brisal_buffer *string) {
  assert(!input->coding);
  assert(input->ctype == SEXP_NORMAL_CHAR);
  if (!is_token_start(input)) { die("Invalid token.\n"); }
  do {
    sexp_push_char(input, string);
    sexp_get_char(input);
  } while (is_token_start(input));
  assert(string->size != 0);
}

// An atom with a decimal length prefix; the current character is its first
// digit.
void sexp_get_string_length(sexp_input *input, sexp_mode mode, brisal_buffer *string) {
  brisal_buffer_reset(string);
  input->token = SEXP_STRING;
  assert(input->ctype == SEXP_NORMAL_CHAR && is_digit(input->c));

  // A leading zero is valid only as the whole length "0".
  uint32_t length = uint32_t(input->c - '0');
  uint8_t c = sexp_next_char(input);
  if (length != 0) {
    while (is_digit(c)) {
      uint32_t digit = uint32_t(c - '0');
      // Refuse the digit that would carry the count past 32 bits instead of
      // letting it wrap round to a small length.
      if (length > (UINT32_MAX - digit) / 10) { die("String length too large.\n"); }
      length = length * 10 + digit;
      c = sexp_next_char(input);
    }
  }

  switch (c) {
    case ':':
      // The buffer grows with the octets actually read, never to `length`
      // up front, so a huge prefix on a short input costs nothing.
      for (uint32_t i = 0; i < length; ++i) {
        sexp_next_char(input);
        sexp_push_char(input, string);
      }
      break;
    case '"':
      if (mode != SEXP_ADVANCED) { die("Encountered quoted string in canonical mode.\n"); }
      for (uint32_t i = 0; i < length; ++i) {
        if (!sexp_get_quoted_char(input)) { die("Unexpected end of string.\n"); }
        sexp_push_char(input, string);
      }
      if (sexp_get_quoted_char(input)) { die("Quoted string longer than expected.\n"); }
      break;
    case '#':
    case '|':
      // Only one coding can be active; inside a transport block the base64
      // of the block itself is.
      if (input->coding) { die("Coded string inside transport data.\n"); }
      sexp_input_start_coding(input, c == '#' ? &brisal_base16 : &brisal_base64, c);
      for (uint32_t i = 0; i < length; ++i) {
        sexp_next_char(input);
        sexp_push_char(input, string);
      }
      sexp_get_char(input);
      if (input->ctype != SEXP_END_CHAR) { die("Coded string too long.\n"); }
      sexp_input_end_coding(input);
      break;
    default:
      die("Invalid string.\n");
  }
  sexp_get_char(input);
}

// An atom without a length prefix: quoted, base16, base64 or a bare token.
void sexp_get_string(sexp_input *input, brisal_buffer *string) {
  brisal_buffer_reset(string);
  input->token = SEXP_STRING;
  switch (input->c) {
    case '"':
      while (sexp_get_quoted_char(input)) { sexp_push_char(input, string); }
      break;
    case '#':
    case '|':
      sexp_input_start_coding(input, input->c == '#' ? &brisal_base16 : &brisal_base64,
                              input->c);
      for (;;) {
        sexp_get_char(input);
        if (input->ctype == SEXP_END_CHAR) { break; }
        sexp_push_char(input, string);
      }
      sexp_input_end_coding(input);
      break;
    default:
      sexp_get_token_string(input, string);
      return;
  }
  sexp_get_char(input);
}

// A comment, from its ';' up to, not including, the line feed, which stays
// current.
void sexp_get_comment(sexp_input *input, brisal_buffer *string) {
  brisal_buffer_reset(string);
  assert(input->ctype == SEXP_NORMAL_CHAR && input->c == ';');
  do {
    sexp_push_char(input, string);
    sexp_get_raw_char(input);
  } while (input->ctype == SEXP_NORMAL_CHAR && input->c != '\n');
  input->token = SEXP_COMMENT;
}

}  // namespace

void sexp_input_init(sexp_input *input, std::FILE *file) {
  input->file = file;
  input->coding = nullptr;
}

void sexp_get_raw_char(sexp_input *input) {
  // The programs are single-threaded: the unlocked read is an inline step
  // through the stream's buffer.
  int c = getc_unlocked(input->file);
  if (c != EOF) {
    input->c = uint8_t(c);
    input->ctype = SEXP_NORMAL_CHAR;
    return;
  }
  if (std::ferror(input->file)) { die("Read error: %s\n", std::strerror(errno)); }
  input->ctype = SEXP_EOF_CHAR;
}

void sexp_get_char(sexp_input *input) {
  sexp_get_raw_char(input);
  if (!input->coding) { return; }
  for (;;) {
    if (input->ctype == SEXP_EOF_CHAR) { die("Unexpected end of file in coded data.\n"); }
    // The terminator is tested before decoding, so it never stands for data.
    if (input->c == input->terminator) {
      input->ctype = SEXP_END_CHAR;
      return;
    }
    size_t produced = 1;
    if (!input->coding->decode_update(&input->code_state, &produced, &input->c, 1, &input->c)) {
      die("Invalid coded data.\n");
    }
    if (produced == 1) { return; }
    // A character that completes no octet: half a base16 pair, part of a
    // base64 group, padding or white space.
    sexp_get_raw_char(input);
  }
}

uint8_t sexp_next_char(sexp_input *input) {
  sexp_get_char(input);
  if (input->ctype != SEXP_NORMAL_CHAR) { die("Unexpected end of file.\n"); }
  return input->c;
}

void sexp_push_char(sexp_input *input, brisal_buffer *buffer) {
  assert(input->ctype == SEXP_NORMAL_CHAR);
  if (buffer->size >= buffer->capacity && !brisal_buffer_grow(buffer, 1)) {
    die("Virtual memory exhasuted.\n");
  }
  buffer->data[buffer->size++] = input->c;
}

void sexp_input_start_coding(sexp_input *input, const brisal_coding *coding, uint8_t terminator) {
  assert(!input->coding);
  input->coding = coding;
  coding->decode_init(&input->code_state);
  input->terminator = terminator;
}

void sexp_input_end_coding(sexp_input *input) {
  assert(input->coding);
  if (!input->coding->decode_final(&input->code_state)) { die("Invalid coded data.\n"); }
  input->coding = nullptr;
}

void sexp_get_token(sexp_input *input, sexp_mode mode, brisal_buffer *string) {
  for (;;) {
    if (input->ctype == SEXP_EOF_CHAR) {
      input->token = SEXP_EOF;
      return;
    }
    if (input->ctype == SEXP_END_CHAR) {
      input->token = SEXP_CODING_END;
      sexp_input_end_coding(input);
      sexp_get_char(input);
      return;
    }
    switch (input->c) {
      case '\t':
      case '\n':
      case '\r':
      case ' ':
        if (mode == SEXP_CANONICAL) { die("Whitespace encountered in canonical mode.\n"); }
        sexp_get_char(input);
        continue;
      case '(': input->token = SEXP_LIST_START; break;
      case ')': input->token = SEXP_LIST_END; break;
      case '[': input->token = SEXP_DISPLAY_START; break;
      case ']': input->token = SEXP_DISPLAY_END; break;
      case '{':
        if (mode == SEXP_CANONICAL) { die("Unexpected transport data in canonical mode.\n"); }
        sexp_input_start_coding(input, &brisal_base64, '}');
        input->token = SEXP_TRANSPORT_START;
        break;
      case ';':
        if (mode == SEXP_CANONICAL) { die("Comment encountered in canonical mode.\n"); }
        sexp_get_comment(input, string);
        return;
      default:
        if (is_digit(input->c)) {
          sexp_get_string_length(input, mode, string);
          return;
        }
        if (mode == SEXP_CANONICAL) { die("Encountered advanced string in canonical mode.\n"); }
        sexp_get_string(input, string);
        return;
    }
    sexp_get_char(input);
    return;
  }
}
