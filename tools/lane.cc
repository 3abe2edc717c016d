// SPDX-License-Identifier: MIT
// listform's lane (lane.h).
#include "lane.h"

#include <climits>
#include <cstdint>
#include <span>

#include "stream_buffer.h"

namespace {

// The body of a verbatim atom whose first digit is `c`, the rest of the
// head starting at `p`: null unless the atom and the character after it
// are held before `end`. The reader takes the same atoms from its buffer,
// and leaves the rest (a length near the 32-bit limit, a leading zero) to
// its general scanner, as the lane does.
inline std::span<const uint8_t> held_verbatim(uint8_t c, const uint8_t *p, const uint8_t *end) {
  uint32_t length = uint32_t(c - '0');
  if (length != 0) {
    for (; p != end && sexp_is(*p, SEXP_DIGIT_CHAR); ++p) {
      if (length >= UINT32_MAX / 10) { return {}; }
      length = length * 10 + uint32_t(*p - '0');
    }
  }
  if (p == end || *p != ':' || size_t(end - p - 1) <= length) { return {}; }
  return {p + 1, length};
}

// The advanced forms of an atom: bare, quoted without escapes, quoted with
// escapes (which the lane leaves to the writer's general path) and coded.
enum class atom_form { bare, quoted, escaped, coded };

// The form sexp_put_atom chooses for `atom` in the advanced syntax.
inline atom_form form_of(std::span<const uint8_t> atom) {
  if (atom.empty()) { return atom_form::quoted; }
  uint8_t common = SEXP_TOKEN_CHAR | SEXP_PLAIN_CHAR | SEXP_QUOTED_CHAR;
  const uint8_t *octet = atom.data();
  const uint8_t *const end = octet + atom.size();
  for (; end - octet >= 8; octet += 8) {
    common &= static_cast<uint8_t>(sexp_char_classes[octet[0]] & sexp_char_classes[octet[1]] &
                                   sexp_char_classes[octet[2]] & sexp_char_classes[octet[3]] &
                                   sexp_char_classes[octet[4]] & sexp_char_classes[octet[5]] &
                                   sexp_char_classes[octet[6]] & sexp_char_classes[octet[7]]);
    if (common == 0) { return atom_form::coded; }
  }
  for (; octet != end; ++octet) { common &= sexp_char_classes[*octet]; }
  if (sexp_is(atom[0], SEXP_DIGIT_CHAR)) { common &= static_cast<uint8_t>(~SEXP_TOKEN_CHAR); }
  if (common & SEXP_TOKEN_CHAR) { return atom_form::bare; }
  if (common & SEXP_PLAIN_CHAR) { return atom_form::quoted; }
  return common & SEXP_QUOTED_CHAR ? atom_form::escaped : atom_form::coded;
}

// Writes what comes before an element of `list` and the element (an open
// parenthesis when `opens` is set, else the `length` octets of `atom`), as
// the walk and the writer do. The whole piece goes into the stream's free
// window in one step when the output goes straight to the stream, no soft
// newline is pending and the piece fits (a coded atom: when it is short and
// needs no line break).
inline void put_element(sexp_output *output, list_state *list, bool opens, const uint8_t *atom,
                        size_t length) {
  const atom_form form = opens ? atom_form::bare : form_of({atom, length});
  const uint32_t count = list->count;
  if (form != atom_form::escaped && !sexp_output_routed(output) && output->soft_newline == 0) {
    const size_t item = form == atom_form::coded ? 0
                        : opens                  ? 1
                        : form == atom_form::bare ? length
                                                  : length + 2;
    const size_t before = count == 0 ? 0 : count == 1 ? 1 : size_t{list->indent} + 1;
    const std::span<uint8_t> room = stream_free(output->file);
    if (room.size() >= before + item) {
      uint8_t *out = room.data();
      uint32_t column = output->column;
      uint32_t indent = list->indent;
      if (count == 1) {
        *out++ = ' ';
        indent = ++column;
      } else if (count > 1) {
        *out++ = '\n';
        sexp_fill_spaces({out, indent});
        out += indent;
        column = indent;
      }
      uint8_t *const item_start = out;
      if (opens) {
        *out++ = '(';
      } else if (form == atom_form::bare) {
        copy_short(out, atom, length);
        out += length;
      } else if (form == atom_form::quoted) {
        *out++ = '"';
        copy_short(out, atom, length);
        out += length;
        *out++ = '"';
      } else {
        out = sexp_put_short_coded(output, out, column, {atom, length});
      }
      if (out != nullptr) {
        stream_commit(output->file, size_t(out - room.data()));
        output->column = column + static_cast<uint32_t>(out - item_start);
        output->soft_newline = 0;
        list->indent = indent;
        if (count < 2) { list->count = count + 1; }
        return;
      }
    }
  }
  if (count == 1) {
    sexp_put_char(output, ' ');
    list->indent = output->column;
  } else if (count > 1) {
    sexp_put_newline(output, list->indent);
  }
  if (count < 2) { ++list->count; }
  if (opens) {
    sexp_put_char(output, '(');
  } else {
    sexp_put_atom(output, SEXP_ADVANCED, {atom, length});
  }
}

// How many octets the writer holds gathered for the open coded stretch
// after writing, token by token as the walk does, the canonical tokens that
// begin with the character `c` and go on from `p` up to the current
// character before `end`, when `pending` were gathered before them: a
// bracket is gathered and a full run handed on; an atom's head and octets
// are gathered in one piece when they fit below the run's size, and
// otherwise apart, a piece that does not fit going on after what was
// gathered. The encoder's output so far depends on how many octets it has
// been handed, so the lane hands on the same.
size_t gathered_after(size_t pending, uint8_t c, const uint8_t *p, const uint8_t *end) {
  const auto piece = [&pending](size_t length) {
    pending = length < sexp_output_run - pending ? pending + length : 0;
  };
  while (p != end) {
    if (c == '(' || c == ')') {
      if (++pending == sexp_output_run) { pending = 0; }
      c = *p++;
      continue;
    }
    const std::span<const uint8_t> body = held_verbatim(c, p, end);
    const size_t head_length = size_t(body.data() - p) + 1;  // `c` too
    if (head_length + body.size() < sexp_output_run - pending) {
      pending += head_length + body.size();
    } else {
      piece(head_length);
      piece(body.size());
    }
    p = body.data() + body.size();
    c = *p++;
  }
  return pending;
}

}  // namespace

size_t lane_canonical(sexp_parser *parser, sexp_output *output, size_t depth) {
  sexp_input *const input = parser->input;
  const std::span<const uint8_t> held = stream_unread(input->file);
  const uint8_t *const start = held.data();
  const uint8_t *const end = start + held.size();
  const uint8_t *p = start;  // the octet after the current character
  uint8_t c = input->c;
  unsigned level = parser->level;
  sexp_token last = input->token;
  // A canonical token is written as it was read, so the run of input the
  // lane takes is its output too.
  while (p != end) {
    if (c == '(') {
      if (level == UINT_MAX) { break; }
      ++level;
      ++depth;
      last = SEXP_LIST_START;
      c = *p++;
    } else if (c == ')') {
      --level;
      --depth;
      last = SEXP_LIST_END;
      c = *p++;
      if (depth == 0) { break; }
    } else if (sexp_is(c, SEXP_DIGIT_CHAR)) {
      const std::span<const uint8_t> body = held_verbatim(c, p, end);
      if (body.data() == nullptr) { break; }
      last = SEXP_STRING;
      c = body.data()[body.size()];
      p = body.data() + body.size() + 1;
    } else {
      break;
    }
  }
  if (p == start) { return depth; }
  const uint8_t first = input->c;
  input->c = c;
  input->token = last;
  parser->level = level;
  stream_consume(input->file, size_t(p - start));
  const std::span<const uint8_t> rest(start, size_t(p - start) - 1);
  if (!sexp_output_routed(output)) {
    sexp_put_char(output, first);
    sexp_put_data(output, rest.size(), rest.data());
  } else {
    // What the hash has been given is seen only in the digest, but the
    // encoder's characters so far are seen at once.
    const size_t kept =
        output->coding != nullptr ? gathered_after(output->pending, first, start, p) : 0;
    sexp_put_routed_run(output, {&first, 1}, rest, kept);
  }
  return depth;
}

size_t lane_advanced(sexp_parser *parser, sexp_output *output, list_walk *walk, size_t depth) {
  sexp_input *const input = parser->input;
  const std::span<const uint8_t> held = stream_unread(input->file);
  const uint8_t *const start = held.data();
  const uint8_t *const end = start + held.size();
  const uint8_t *p = start;  // the octet after the current character
  uint8_t c = input->c;
  unsigned level = parser->level;
  sexp_token last = input->token;
  list_state *lists = walk->lists;
  while (p != end) {
    if (c == ')') {
      sexp_put_char(output, ')');
      --level;
      --depth;
      last = SEXP_LIST_END;
      c = *p++;
      if (depth == 0) { break; }
    } else if (c == '(') {
      if (level == UINT_MAX) { break; }
      list_state *list = &lists[depth - 1];
      put_element(output, list, true, nullptr, 0);
      lists = list_walk_push(walk, depth++, list->indent);
      ++level;
      last = SEXP_LIST_START;
      c = *p++;
    } else if (sexp_is(c, SEXP_DIGIT_CHAR)) {
      const std::span<const uint8_t> body = held_verbatim(c, p, end);
      if (body.data() == nullptr) { break; }
      put_element(output, &lists[depth - 1], false, body.data(), body.size());
      last = SEXP_STRING;
      c = body.data()[body.size()];
      p = body.data() + body.size() + 1;
    } else {
      break;
    }
  }
  if (p == start) { return depth; }
  input->c = c;
  input->token = last;
  parser->level = level;
  stream_consume(input->file, size_t(p - start));
  return depth;
}
