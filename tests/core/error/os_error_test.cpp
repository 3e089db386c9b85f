#include "core/error/os_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

namespace mw {
namespace {

using namespace std::string_literals;

constexpr std::string_view replacement = "\xEF\xBF\xBD";

TEST(OsErrorTest, MessageIsTheSystemDescriptionAndTheNumber) {
  EXPECT_EQ(os_error_message(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_message(EACCES), "Permission denied (os error 13)");
}

TEST(OsErrorTest, UnknownNumbersStillReadAsOsErrors) {
  const std::string message = os_error_message(99999);
  EXPECT_TRUE(message.ends_with(" (os error 99999)")) << message;
  EXPECT_GT(message.size(), std::string_view(" (os error 99999)").size()) << message;
}

TEST(DisplayLossyTest, ReplacesEachIllFormedSequence) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string r(replacement);
  const Case cases[] = {
      {"", ""},
      {"plain notes/a.md", "plain notes/a.md"},
      {"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80", "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80"},
      {"a\0b"s, "a\0b"s},
      {"\xFF", r},
      {"a\xFFz", "a" + r + "z"},
      {"a\xE2\x82", "a" + r},               // truncated three-byte sequence at the end
      {"\xE2\x82z", r + "z"},               // truncated three-byte sequence before ASCII
      {"\xF0\x9F\x98", r},                  // truncated four-byte sequence
      {"\x80\x80", r + r},                  // lone continuation bytes
      {"\xC0\xAF", r + r},                  // overlong encoding
      {"\xED\xA0\x80", r + r + r},          // encoded surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(display_lossy(c.input), c.expected);
  }
}

TEST(DisplayLossyTest, LongInputsAreRepairedAcrossTheWhole) {
  // Long enough to be converted in several pieces; three-byte characters
  // and runs of continuation bytes straddle any power-of-two boundary.
  std::string euros;
  for (int i = 0; i < 700000; ++i) euros += "\xE2\x82\xAC";
  // Compared without printing: a failure would show megabytes.
  EXPECT_TRUE(display_lossy(euros + "\xFF") == euros + std::string(replacement));

  std::string run((std::size_t{1} << 20) - 2, 'a');
  std::string expected = run;
  run.append(8, '\x80');
  for (int i = 0; i < 8; ++i) expected += replacement;
  EXPECT_TRUE(display_lossy(run) == expected);
}

TEST(DisplayLossyTest, PathsShowTheirBytesLossily) {
  EXPECT_EQ(display_path(std::filesystem::path("/notes/caf\xC3\xA9.md")), "/notes/caf\xC3\xA9.md");
  EXPECT_EQ(display_path(std::filesystem::path("/notes/\xFF.md")),
            "/notes/" + std::string(replacement) + ".md");
}

}  // namespace
}  // namespace mw
