/*
 * Checks the text helpers of the terminal UI: counting, editing, shortening and wrapping.
 * Positions and limits count Unicode scalar values, not bytes or drawn columns, so "é" as one code
 * point counts once although it takes two bytes. Positions past the end are accepted.
 */
#include "tui/util/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::tui::text {
namespace {

using Lines = std::vector<std::string>;

TEST(Text, CharactersAreScalarValues) {
  const struct {
    std::string text;
    std::size_t count;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"e\u0301", 2},                // e and a combining acute accent
      {"\U0001F44D\U0001F3FD", 2},   // thumbs up and a skin-tone modifier
      {"\xff\xfe", 2},               // each stray byte is one replaced character
      {"caf\xc3\xa9", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(char_count(c.text), c.count) << c.text;
}

TEST(Text, InsertingAndRemovingCharacters) {
  std::string text = "héllo";
  insert_char_at(text, 1, U'\u00DF');
  EXPECT_EQ(text, "hßéllo");
  // A position past the end appends.
  insert_char_at(text, 99, U'\U0001F600');
  EXPECT_EQ(text, "hßéllo\U0001F600");
  // 0xD800 is a surrogate and no character of its own, so U+FFFD is stored instead.
  insert_char_at(text, 0, static_cast<char32_t>(0xD800));
  EXPECT_EQ(text, "\uFFFDhßéllo\U0001F600");

  text = "aéb";
  EXPECT_EQ(remove_char_before(text, 0), 0u);
  EXPECT_EQ(text, "aéb");
  // The result is the new cursor position: "é" before position 2 goes, and the cursor lands on 1.
  EXPECT_EQ(remove_char_before(text, 2), 1u);
  EXPECT_EQ(text, "ab");
  // Position 10 is first pulled back to the end, 2, so "b" goes and the result is 1.
  EXPECT_EQ(remove_char_before(text, 10), 1u);
  EXPECT_EQ(text, "a");

  text = "aéb";
  EXPECT_EQ(remove_char_at(text, 3), 3u);
  EXPECT_EQ(text, "aéb");
  EXPECT_EQ(remove_char_at(text, 1), 1u);
  EXPECT_EQ(text, "ab");
}

TEST(Text, ShortenedTextsHaveExactlyTheLimit) {
  EXPECT_EQ(truncate_with_ellipsis("abcdef", 4), "abc\u2026");
  EXPECT_EQ(truncate_with_leading_ellipsis("abcdef", 4), "\u2026def");
  EXPECT_EQ(truncate_with_ellipsis("abcd", 4), "abcd");
  EXPECT_EQ(truncate_with_leading_ellipsis("abcd", 4), "abcd");
  EXPECT_EQ(truncate_with_ellipsis("ééééé", 3), "éé\u2026");
  // Three dots and the last five characters make up the limit of 8.
  EXPECT_EQ(truncate_path_for_display("/a/bb/c/def", 8), "...c/def");
  EXPECT_EQ(char_count(truncate_path_for_display("/a/bb/c/def", 8)), 8u);
  EXPECT_EQ(truncate_path_for_display("/short", 8), "/short");
  // Limits too small for the ellipsis.
  EXPECT_EQ(truncate_with_ellipsis("abc", 0), "");
  // The limit wins over the ellipsis: only two of its dots fit.
  EXPECT_EQ(truncate_path_for_display("abcdef", 2), "..");
}

TEST(Text, WordWrapping) {
  // Line breaks count as blanks, and runs of blanks shrink to one. A word longer than the width
  // starts on a new line and is cut there; its rest shares a line with the next word, so "ccccc d"
  // at width 4 gives "cccc" and "c d". Width 0 gives no lines.
  const struct {
    std::string text;
    std::size_t width;
    Lines lines;
  } cases[] = {
      {"one two six", 7, {"one two", "six"}},
      {"abcdefghij k", 4, {"abcd", "efgh", "ij k"}},
      {"abcdefgh", 4, {"abcd", "efgh"}},
      {"first\n\nsecond", 15, {"first second"}},
      {"a\tb\u00A0c\u2003d", 20, {"a b c d"}},  // tab, no-break space and em space are blanks
      {"   \n\t ", 5, {}},
      {"", 5, {}},
      {"word", 0, {}},
      {"ab ccccc d", 3, {"ab", "ccc", "cc", "d"}},
      {"ab ccccc d", 4, {"ab", "cccc", "c d"}},
      {"ééé ééé", 3, {"ééé", "ééé"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_text_words(c.text, c.width), c.lines) << c.text << " / " << c.width;
}

}  // namespace
}  // namespace mw::tui::text
