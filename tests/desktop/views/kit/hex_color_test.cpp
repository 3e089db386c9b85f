/*
 * Turns hex texts into colours in three ways, by constructing a Color, through a HexColorCache and
 * through the process-wide Color::cached, and checks both the colour and the log. Each reading of
 * a text with an unusable length logs one line, so the tests count lines to tell whether a lookup
 * read the text again or found it kept. Captures therefore start before the lookups they count.
 */
#include "desktop/views/kit/hex_color.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <QColor>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/views/kit/theme_log.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::kit {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in Color's own namespace,
// outside the unnamed one.
void PrintTo(const Color& color, std::ostream* out) {
  *out << fmt::format("Color({}, {}, {}, {})", color.red(), color.green(), color.blue(), color.alpha());
}

namespace {

// The length counts the trimmed text's characters before escaping and cutting, so it can exceed
// what is shown: 52 characters are logged as 32.
std::string invalid_line(std::string_view shown, std::size_t length) {
  return fmt::format("error Invalid hex color string '{}' (length {}), defaulting to black", shown, length);
}

struct HexCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  std::string name;
  std::string text;
  Color color;
  // The one line the "Theme" log gets, if any.
  std::optional<std::string> logged;
};

// Digits are read as one number, then split by the character count. "FF 00 00" has eight
// characters but reads as 0xFF, so opacity, red and green are 0 and blue is 255; "0x1234" has six
// and splits into 00, 12, 34. An escape takes four places: after 30 letters it would end at 34,
// past the limit of 32, so it is dropped whole.
std::vector<HexCase> hex_cases() {
  const Color black = Color::black();
  return {
      {"ShortWithNumberSign", "#FFF", Color::white(), {}},
      {"ShortWithout", "FFF", Color::white(), {}},
      {"ShortLowerCase", "abc", {0xAA, 0xBB, 0xCC}, {}},
      {"SixDigitsLowerCase", "#ff8800", {255, 136, 0}, {}},
      {"SpacesAroundTrimmed", "  #6EE7B7  ", {110, 231, 183}, {}},
      {"EightDigitsAreOpacityFirst", "80FF0000", {255, 0, 0, 128}, {}},
      // Eight characters whose reading stops at the first space: 0xFF.
      {"InnerSpacesStopTheDigits", "FF 00 00", {0, 0, 255, 0}, {}},
      {"HexPrefixCountsAsCharacters", "0x1234", {0, 18, 52}, {}},
      {"RightLengthNoDigitsIsSilentBlack", "GGGGGG", black, {}},
      {"FiveDigitsLogged", "#12345", black, invalid_line("12345", 5)},
      {"EmptyLogged", "", black, invalid_line("", 0)},
      {"OnlyPunctuationTrimsToNothing", " # ", black, invalid_line("", 0)},
      // Letters of any script count as letters: only the outer "#" goes.
      {"OtherScriptsKeptByTrimming", "#ÄBC", black, {}},
      // Three characters, the digits read stopping at the accent: 0xE.
      {"CombiningAccentIsOneCharacter", "#E\u0301BC", {0, 0, 238}, {}},
      {"ControlCharacterEscaped", "12\x1b[31m45", black, invalid_line("12\\x1b[31m45", 9)},
      {"LongTextCutTo32", "A\x07" + std::string(50, 'B'), black, invalid_line("A\\x07" + std::string(27, 'B'), 52)},
      {"EscapeNeverCutInTwo", std::string(30, 'A') + "\x01" + "B", black, invalid_line(std::string(30, 'A'), 32)},
  };
}

class HexColorTable : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexColorTable, GivesItsColourAndLogsOnlyAnUnusableLength) {
  const HexCase& c = GetParam();
  test::LoggerCapture theme(theme_log());
  EXPECT_EQ(Color(c.text), c.color);
  // No expected line becomes an empty list, so an unexpected log line fails the case as well.
  const std::vector<std::string> expected = c.logged ? std::vector{*c.logged} : std::vector<std::string>{};
  EXPECT_EQ(theme.lines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, HexColorTable, ::testing::ValuesIn(hex_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(HexColor, ConvertsToQtWithItsOpacity) {
  const QColor color = Color("80FF0000");
  EXPECT_EQ(color, QColor(255, 0, 0, 128));
  EXPECT_FLOAT_EQ(color.redF(), 1.0F);
  EXPECT_FLOAT_EQ(color.alphaF(), 128.0F / 255.0F);
}

TEST(HexColor, ToHexGivesUpperCaseDigitsWithoutOpacity) {
  EXPECT_EQ(Color("EBD255").to_hex(), "#EBD255");
  EXPECT_EQ(Color("abc").to_hex(), "#AABBCC");
  EXPECT_EQ(Color("80FF0000").to_hex(), "#FF0000");
  EXPECT_EQ(Color::black().to_hex(), "#000000");
}

// A grey's luminance is its channel over 255: 0x99 is 153/255, exactly 0.6, and still gets white
// text, while 0x9A is 154/255, about 0.604, and gets black.
TEST(HexColor, ContrastingTextIsBlackOnlyAboveLuminanceSixTenths) {
  const struct {
    const char* hex;
    Color text;
  } cases[] = {
      {"EBD255", Color::black()},  // about 0.80
      {"5E5CE6", Color::white()},  // about 0.42
      {"9A9A9A", Color::black()},  // just above 0.6
      {"999999", Color::white()},  // exactly 0.6
      {"FFFFFF", Color::black()}, {"000000", Color::white()},
  };
  for (const auto& c : cases) EXPECT_EQ(Color(c.hex).contrasting_text_color(), c.text) << c.hex;
}

TEST(HexColorCache, KeysAreTheTextsExactlyAsGiven) {
  HexColorCache cache;
  EXPECT_EQ(cache.lookup("#ABC"), cache.lookup("ABC"));
  EXPECT_EQ(cache.lookup("abc"), Color(0xAA, 0xBB, 0xCC));
  // Three spellings of one colour take three entries, since neither "#" nor case is normalized in
  // the key.
  EXPECT_EQ(cache.size(), 3U);
}

TEST(HexColorCache, AnInvalidTextKeptIsReadAndLoggedOnce) {
  HexColorCache cache;
  test::LoggerCapture theme(theme_log());
  EXPECT_EQ(cache.lookup("#12345"), Color::black());
  EXPECT_EQ(cache.lookup("#12345"), Color::black());
  EXPECT_EQ(theme.lines(), std::vector{invalid_line("12345", 5)});
}

TEST(HexColorCache, PastTheFirst256TextsNewOnesAreReadEachTimeAndNeverKept) {
  HexColorCache cache;
  // Fills the cache with 256 distinct texts, "000000" to "0000FF".
  for (int i = 0; i < 256; ++i) (void)cache.lookup(fmt::format("{:06X}", i));
  ASSERT_EQ(cache.size(), HexColorCache::capacity);

  EXPECT_EQ(cache.lookup("#ff8800"), Color(255, 136, 0));
  EXPECT_EQ(cache.size(), HexColorCache::capacity);

  test::LoggerCapture theme(theme_log());
  EXPECT_EQ(cache.lookup("#1234"), Color::black());
  EXPECT_EQ(cache.lookup("#1234"), Color::black());
  // Two lines for two lookups: the text was read both times.
  EXPECT_EQ(theme.lines(), std::vector(2, invalid_line("1234", 4)));
  // The last text kept while filling; being full doesn't disturb the entries already there.
  EXPECT_EQ(cache.lookup("0000FF"), Color(0, 0, 255));
  EXPECT_EQ(cache.size(), HexColorCache::capacity);
}

TEST(HexColorCache, ManyThreadsAtOnceGetTheirColoursAndTheBoundHolds) {
  HexColorCache cache;
  std::vector<std::thread> threads;
  // One counter for each thread, so none writes another's element and no lock is needed; they are
  // read after the joins.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, &wrong, t] {
      for (int i = 0; i < 300; ++i) {
        const auto value = static_cast<std::uint8_t>(i % 256);
        // The trailing space is trimmed when read but stays in the key. For i = 299 in thread 3
        // the text is "012B03 ". All 4 × 300 = 1200 texts differ, far more than the cache holds.
        if (cache.lookup(fmt::format("{:02X}{:02X}{:02X} ", i / 256, value, t)) !=
            Color(static_cast<std::uint8_t>(i / 256), value, static_cast<std::uint8_t>(t))) {
          ++wrong[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector(4, 0));
  EXPECT_EQ(cache.size(), HexColorCache::capacity);
}

TEST(HexColor, TheProcessCacheGivesTheSameColourAndLogsAnInvalidTextOnce) {
  test::LoggerCapture theme(theme_log());
  EXPECT_EQ(Color::cached("#ff8800"), Color("#ff8800"));
  // The process cache outlives a test, so this text must be one that nothing else in the process
  // looks up first; otherwise its line would already have been logged.
  EXPECT_EQ(Color::cached("process-cache probe"), Color::black());
  EXPECT_EQ(Color::cached("process-cache probe"), Color::black());
  EXPECT_EQ(theme.lines(), std::vector{invalid_line("process-cache probe", 19)});
}

}  // namespace
}  // namespace mw::kit
