// SPDX-License-Identifier: MIT
// The expression parser, driven on memory streams. Base64 texts in the rows
// were encoded with Python's base64 module.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

#include "parse.h"

namespace {

using namespace std::string_literals;

std::string text(const brisal_buffer &buffer) {
  return std::string(buffer.data, buffer.data + buffer.size);
}

// One item-level token as the caller sees it, with the parser's state after it.
struct parsed {
  sexp_token type;
  std::string display;  // SEXP_DISPLAY only
  std::string string;   // SEXP_STRING, SEXP_DISPLAY, SEXP_COMMENT only
  bool operator==(const parsed &) const = default;
};

void PrintTo(const parsed &p, std::ostream *os) {
  *os << "{" << int(p.type) << ", \"" << p.display << "\", \"" << p.string << "\"}";
}

parsed atom(std::string s) { return {SEXP_STRING, "", std::move(s)}; }
parsed hinted(std::string hint, std::string s) { return {SEXP_DISPLAY, std::move(hint), std::move(s)}; }
parsed comment(std::string s) { return {SEXP_COMMENT, "", std::move(s)}; }
const parsed open_list{SEXP_LIST_START, "", ""};
const parsed close_list{SEXP_LIST_END, "", ""};
const parsed eof{SEXP_EOF, "", ""};

struct session {
  std::string in;
  std::FILE *file;
  sexp_input input;
  sexp_parser parser;
  sexp_compound_token token;

  explicit session(std::string_view text_in, sexp_mode mode = SEXP_ADVANCED) : in(text_in) {
    file = fmemopen(in.data(), in.size(), "r");
    if (file == nullptr) { std::abort(); }
    sexp_input_init(&input, file);
    sexp_parse_init(&parser, &input, mode);
    sexp_compound_token_init(&token);
    sexp_get_char(&input);
  }
  ~session() {
    sexp_compound_token_clear(&token);
    std::fclose(file);
  }
  session(const session &) = delete;
  session &operator=(const session &) = delete;

  parsed next() {
    sexp_parse(&parser, &token);
    parsed p{token.type, "", ""};
    if (p.type == SEXP_DISPLAY) { p.display = text(token.display); }
    if (p.type == SEXP_STRING || p.type == SEXP_DISPLAY || p.type == SEXP_COMMENT) {
      p.string = text(token.string);
    }
    return p;
  }
};

// Parses up to SEXP_EOF, then twice more (SEXP_EOF must repeat). Checks the
// level invariants after every token.
std::vector<parsed> parse_all(std::string_view in, sexp_mode mode = SEXP_ADVANCED) {
  session s(in, mode);
  std::vector<parsed> out;
  for (int extra = 0; extra < 3;) {
    out.push_back(s.next());
    EXPECT_GE(s.parser.level, 1u);
    EXPECT_TRUE(s.parser.transport == 0 || s.parser.transport <= s.parser.level);
    if (out.back().type == SEXP_EOF) {
      EXPECT_EQ(s.parser.level, 1u);
      EXPECT_EQ(s.parser.transport, 0u);
      ++extra;
    }
  }
  out.pop_back();
  out.pop_back();
  return out;
}

TEST(sexp_compound_token, starts_empty_and_clears) {
  sexp_compound_token token;
  sexp_compound_token_init(&token);
  EXPECT_EQ(token.type, SEXP_STRING);
  EXPECT_EQ(token.display.size, 0u);
  EXPECT_EQ(token.string.size, 0u);
  token.type = SEXP_LIST_END;
  ASSERT_TRUE(brisal_buffer_write(&token.string, 3, reinterpret_cast<const uint8_t *>("abc")));
  sexp_compound_token_clear(&token);
  EXPECT_EQ(token.type, SEXP_LIST_END);
  EXPECT_EQ(token.string.data, nullptr);
  EXPECT_EQ(token.string.capacity, 0u);
}

TEST(sexp_parse, gives_item_level_tokens) {
  const struct { std::string in; std::vector<parsed> out; } rows[] = {
      {"", {eof}},
      {" \n", {eof}},
      {"()", {open_list, close_list, eof}},
      {"(a b)", {open_list, atom("a"), atom("b"), close_list, eof}},
      {"a (b) 1:c", {atom("a"), open_list, atom("b"), close_list, atom("c"), eof}},
      {"(((x)))", {open_list, open_list, open_list, atom("x"), close_list, close_list, close_list, eof}},
      {"[hint]abc", {hinted("hint", "abc"), eof}},
      {" [ hint ]\n abc ", {hinted("hint", "abc"), eof}},
      {"[3:abc]3:def", {hinted("abc", "def"), eof}},
      {"[\"\"]##", {hinted("", ""), eof}},
      {"(a [h]b c)", {open_list, atom("a"), hinted("h", "b"), atom("c"), close_list, eof}},
      {";top\n", {comment(";top"), eof}},
      {"(a ;c\r\n b)", {open_list, atom("a"), comment(";c\r"), atom("b"), close_list, eof}},
      {"(;first\n)", {open_list, comment(";first"), close_list, eof}},
      // Transport blocks vanish: their item comes out as ordinary tokens.
      {"{MTph}", {atom("a"), eof}},
      {"{KDE6YTE6Yik=}", {open_list, atom("a"), atom("b"), close_list, eof}},
      {"{KCgxOmEpKDE6Yikp}",
       {open_list, open_list, atom("a"), close_list, open_list, atom("b"), close_list, close_list, eof}},
      {"{WzE6aF0xOmE=}", {hinted("h", "a"), eof}},
      {"(x {MTph} y)", {open_list, atom("x"), atom("a"), atom("y"), close_list, eof}},
      {"({KDE6YTE6Yik=})", {open_list, open_list, atom("a"), atom("b"), close_list, close_list, eof}},
      {"{MTph}{MTph}", {atom("a"), atom("a"), eof}},
      {"{ KDE6\nYTE6 Yik= }", {open_list, atom("a"), atom("b"), close_list, eof}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.in));
    EXPECT_EQ(parse_all(row.in), row.out);
  }
}

TEST(sexp_parse, accepts_canonical_input_in_canonical_mode) {
  EXPECT_EQ(parse_all("(1:a[1:h]1:b)", SEXP_CANONICAL),
            (std::vector<parsed>{open_list, atom("a"), hinted("h", "b"), close_list, eof}));
}

TEST(sexp_parse, tracks_the_level_of_a_transport_block) {
  // The block opens at level 2 inside the list; it closes with the item it
  // carries, the inner list's end.
  session s("(x {KDE6YTE6Yik=} y)");
  const struct { parsed token; unsigned level, transport; } steps[] = {
      {open_list, 2, 0}, {atom("x"), 2, 0},  {open_list, 4, 3},  {atom("a"), 4, 3},
      {atom("b"), 4, 3}, {close_list, 2, 0}, {atom("y"), 2, 0}, {close_list, 1, 0},
      {eof, 1, 0},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.token));
    EXPECT_EQ(s.next(), step.token);
    EXPECT_EQ(s.parser.level, step.level);
    EXPECT_EQ(s.parser.transport, step.transport);
  }
}

TEST(sexp_parse, comments_leave_the_level_alone) {
  session s("(a ;c\n b)");
  EXPECT_EQ(s.next(), open_list);
  EXPECT_EQ(s.next(), atom("a"));
  EXPECT_EQ(s.next(), comment(";c"));
  EXPECT_EQ(s.parser.level, 2u);
  EXPECT_EQ(s.next(), atom("b"));
}

void parse_to_end(std::string_view in) {
  session s(in);
  while (s.next().type != SEXP_EOF) {}
}

TEST(sexp_parse, refuses_malformed_expressions) {
  const struct { std::string in; const char *message; } rows[] = {
      {")", "Unmatched end of list.\n"},
      {"(a))", "Unmatched end of list.\n"},
      {"(", "Unexpected end of file.\n"},
      {"(a", "Unexpected end of file.\n"},
      {"((a)", "Unexpected end of file.\n"},
      {"[a](b)", "Syntax error.\n"},
      {"[(", "Syntax error.\n"},
      {"[]a", "Syntax error.\n"},
      {"[a b]c", "Syntax error.\n"},
      {"[a]", "Syntax error.\n"},
      {"[a]]", "Syntax error.\n"},
      {"[a][b]c", "Syntax error.\n"},
      {"[", "Syntax error.\n"},
      {"]", "Unexpected end of display hint.\n"},
      {"(a ])", "Unexpected end of display hint.\n"},
      // Transport blocks: two items, none, a list closed from outside, a
      // list left open, a display hint cut short.
      {"{MTphMTpi}", "Syntax error.\n"},
      {"(x {KDE6YSkoMTpiKQ==})", "Syntax error.\n"},
      {"{}", "Unexpected end of transport encoding.\n"},
      {"(a {})", "Unexpected end of transport encoding.\n"},
      {"{KQ==}", "Unmatched end of list in transport encoded data.\n"},
      {"(a {KQ==}", "Unmatched end of list in transport encoded data.\n"},
      {"{KDE6YQ==}", "Unexpected end of transport encoding.\n"},
      {"{WzE6aF0oMTphKQ==}", "Syntax error.\n"},
      {"{WzE6aF0=}", "Syntax error.\n"},
      {"{MTph", "Unexpected end of file in coded data.\n"},
      // The scanner's own refusals reach the caller unchanged.
      {"(a \x80)", "Invalid token.\n"},
      {"{IA==}", "Whitespace encountered in canonical mode.\n"},
      {"{MyM2MTYyNjMj}", "Coded string inside transport data.\n"},
      {"[a]\"b", "Unexpected end of file.\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.in));
    EXPECT_EXIT(parse_to_end(row.in), testing::ExitedWithCode(1), exactly(row.message));
  }
}

TEST(sexp_parse, refuses_advanced_syntax_in_canonical_mode) {
  const struct { std::string in; const char *message; } rows[] = {
      {"(1:a 1:b)", "Whitespace encountered in canonical mode.\n"},
      {"{MTph}", "Unexpected transport data in canonical mode.\n"},
      {"[h]1:a", "Encountered advanced string in canonical mode.\n"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.in));
    EXPECT_EXIT(parse_all(row.in, SEXP_CANONICAL), testing::ExitedWithCode(1), exactly(row.message));
  }
}

void open_one_level_too_many() {
  session s("(");
  s.parser.level = UINT_MAX;
  s.next();
}

TEST(sexp_parse, refuses_a_level_count_that_would_wrap) {
  EXPECT_EXIT(open_one_level_too_many(), testing::ExitedWithCode(1),
              exactly("Expression nested too deeply.\n"));
}

}  // namespace
