#include "misc.h"

#include <csignal>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "run.h"

TEST(die, writes_message_and_exits_1) {
  EXPECT_EXIT(die("x %d\n", 7), testing::ExitedWithCode(1), "^x 7\n$");
  EXPECT_EXIT(die("%s", "no newline"), testing::ExitedWithCode(1), "^no newline$");
}

TEST(die, flushes_buffered_standard_output) {
  EXPECT_EXIT(
      {
        std::fputs("kept", stdout);
        die("gone\n");
      },
      testing::ExitedWithCode(1), "^gone\n$");
}

TEST(werror, writes_and_returns) {
  testing::internal::CaptureStderr();
  werror("warn %s\n", "me");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warn me\n");
}

TEST(xalloc, never_returns_null) {
  void *block = xalloc(0);
  EXPECT_NE(block, nullptr);
  std::free(block);
  EXPECT_EXIT((void)xalloc(SIZE_MAX), testing::KilledBySignal(SIGABRT),
              "Virtual memory exhausted.\n" ABORT_REPORT "$");  // sanitizers may warn first
}

TEST(sexp_token_chars, admits_exactly_the_token_characters) {
  constexpr std::string_view admitted =
      "*+-./0123456789:=ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  static_assert(admitted.size() == 70);
  for (size_t c = 0; c < 128; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(sexp_token_chars[c], admitted.find(char(c)) != std::string_view::npos ? 1 : 0);
  }
  for (char c : std::string_view(" #|\"[](){};@\\'`~^,<>?!$%&\x7f")) {
    EXPECT_EQ(sexp_token_chars[size_t(c)], 0) << c;
  }
}
