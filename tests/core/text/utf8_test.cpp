#include "core/text/utf8.hpp"

#include "core/text/terminal_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace mw::utf8 {
namespace {

// What the decoder reads at the start of each case's bytes: the code point
// (-1 for ill-formed) and how many bytes it covers.
struct DecodeCase {
  std::string_view bytes;
  std::int32_t value;
  std::size_t size;
};

TEST(Utf8, DecodesOneCodePointOrTheMaximalIllFormedSubpart) {
  const DecodeCase cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9x", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      // Stray continuation bytes and impossible leads: one byte each.
      {"\x80\x80", -1, 1},
      {"\xC0\xAF", -1, 1},
      {"\xF5\x80\x80\x80", -1, 1},
      // Overlong, surrogate and above U+10FFFF: the lead alone.
      {"\xE0\x80\x80", -1, 1},
      {"\xED\xA0\x80", -1, 1},
      {"\xF4\x90\x80\x80", -1, 1},
      // A truncated sequence: the bytes it has so far.
      {"\xE2\x82", -1, 2},
      {"\xF0\x9F\x98", -1, 3},
      {"\xE2\x82x", -1, 2},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    const CodePoint decoded = decode(c.bytes, 0);
    EXPECT_EQ(decoded.value < 0 ? -1 : decoded.value, c.value);
    EXPECT_EQ(decoded.size, c.size);
    EXPECT_EQ(decoded.well_formed(), c.value >= 0);
  }
}

TEST(Utf8, DecodesAtAnOffsetAndBackwards) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC";
  const CodePoint euro = decode(text, 3);
  EXPECT_EQ(euro.value, 0x20AC);
  EXPECT_EQ(euro.offset, 3u);
  EXPECT_EQ(euro.end(), 6u);

  const CodePoint last = decode_before(text, 6);
  EXPECT_EQ(last.value, 0x20AC);
  EXPECT_EQ(last.offset, 3u);
  EXPECT_EQ(last.size, 3u);
  const CodePoint accent = decode_before(text, 3);
  EXPECT_EQ(accent.value, 0xE9);
  EXPECT_EQ(accent.offset, 1u);
  EXPECT_FALSE(decode_before("a\x80", 2).well_formed());
}

TEST(Utf8, IterationCoversEveryByteOnce) {
  const std::string_view text = "x\xC3\xA9\x80\xE2\x82\xF0\x9F\x98\x80!";
  std::vector<std::size_t> offsets;
  std::vector<bool> well_formed;
  for (const CodePoint& c : code_points(text)) {
    offsets.push_back(c.offset);
    well_formed.push_back(c.well_formed());
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 3, 4, 6, 10}));
  EXPECT_EQ(well_formed, (std::vector<bool>{true, true, false, false, true, true}));
  EXPECT_EQ(code_points("").begin(), code_points("").end());
}

TEST(Utf8, WellFormedness) {
  EXPECT_TRUE(is_well_formed(""));
  EXPECT_TRUE(is_well_formed("plain ASCII"));
  EXPECT_TRUE(is_well_formed("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_well_formed("caf\xC3"));
  EXPECT_FALSE(is_well_formed("\xED\xA0\x80"));
  EXPECT_FALSE(is_well_formed("\xC0\x80"));
  EXPECT_FALSE(is_well_formed(std::string_view("ok\0\xFF", 4)));
  EXPECT_TRUE(is_well_formed(std::string_view("nul\0inside", 10)));
}

// ASCII runs are passed over a word at a time: a sequence at any place of
// a text of any length is still read, whole or cut by the text's end.
TEST(Utf8, WellFormednessAtEveryPlaceOfAnAsciiText) {
  struct Sequence {
    std::string_view bytes;
    bool well_formed;
  };
  const Sequence sequences[] = {{"\xC3\xA9", true},      {"\xF0\x9F\x98\x80", true}, {"\xFF", false},
                                {"\xED\xA0\x80", false}, {"\xC0\xAF", false},         {"\x80", false}};
  for (const Sequence& sequence : sequences) {
    for (std::size_t length = 0; length <= 80; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        const std::string text = std::string(at, 'a') + std::string(sequence.bytes) + std::string(length - at, 'b');
        EXPECT_EQ(is_well_formed(text), sequence.well_formed) << sequence.bytes << " at " << at << " of " << length;
        // Cut inside the sequence: never well-formed.
        if (sequence.bytes.size() > 1) {
          EXPECT_FALSE(is_well_formed(std::string(at, 'a') + std::string(sequence.bytes.substr(0, 1))))
              << "cut at " << at;
        }
      }
    }
  }
}

// A view of a text that goes on past its end, as a buffer handed over
// without a terminator does: nothing beyond the view is read.
TEST(Utf8, WellFormednessLooksNoFurtherThanTheView) {
  for (std::size_t length = 0; length <= 200; ++length) {
    const std::string bytes = std::string(length, 'a') + "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
    EXPECT_TRUE(is_well_formed(std::string_view(bytes.data(), length))) << "of " << length;
  }
}

TEST(Utf8, WellFormednessSeesEveryByteOfALongAsciiRun) {
  // ASCII is passed over many bytes at a time: one other byte at any place
  // is still decoded.
  for (std::size_t length = 1; length <= 200; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string text(length, 'a');
      text[at] = '\xFF';
      ASSERT_FALSE(is_well_formed(text)) << at << " of " << length;
      text.replace(at, 1, "\xC3\xA4");
      ASSERT_TRUE(is_well_formed(text)) << at << " of " << length;
    }
  }
}

TEST(Utf8, BoundariesAreFoundWithoutSplittingACharacter) {
  const std::string_view text = "a\xE2\x82\xAC" "b";  // a € b
  EXPECT_TRUE(is_boundary(text, 0));
  EXPECT_TRUE(is_boundary(text, 1));
  EXPECT_FALSE(is_boundary(text, 2));
  EXPECT_FALSE(is_boundary(text, 3));
  EXPECT_TRUE(is_boundary(text, 4));
  EXPECT_TRUE(is_boundary(text, 5));
  EXPECT_FALSE(is_boundary(text, 6));

  EXPECT_EQ(boundary_at_or_before(text, 3), 1u);
  EXPECT_EQ(boundary_at_or_before(text, 4), 4u);
  EXPECT_EQ(boundary_at_or_before(text, 5), 5u);
  EXPECT_EQ(boundary_at_or_before("\x80\x80", 1), 0u);
  EXPECT_EQ(boundary_at_or_after(text, 2), 4u);
  EXPECT_EQ(boundary_at_or_after(text, 1), 1u);
  EXPECT_EQ(boundary_at_or_after("a\x80\x80", 1), 3u);
}

TEST(Utf8, CompletePrefixHoldsBackOnlyAnUnfinishedLastSequence) {
  struct Case {
    std::string_view text;
    std::size_t complete;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"ab\xE2", 2},
      {"ab\xE2\x82", 2},
      {"ab\xE2\x82\xAC", 5},
      {"\xF0\x9F\x98", 0},
      {"\xF0\x9F\x98\x80", 4},
      {"a\xC3", 1},
      // Ill-formed ends are left for the check, not held back.
      {"a\x80", 2},
      {"a\x80\x80\x80\x80", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(complete_prefix(c.text), c.complete);
  }
}

TEST(Utf8, FirstCharactersCountsScalarValuesNotBytes) {
  struct Case {
    std::string_view text;
    std::size_t count;
    std::string_view kept;
  };
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 0, ""},
      {"abc", 5, "abc"},
      {"h\xC3\xA9llo", 2, "h\xC3\xA9"},                  // é is two bytes, one character
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80x", 2, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {"a\x80" "b", 2, "a\x80"},                       // a stray byte is one character
      {"a\xE2\x82", 2, "a\xE2\x82"},                     // so is a truncated sequence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(first_characters(c.text, c.count), c.kept);
  }
}

TEST(TerminalText, OnlyLineFeedsTabsAndPrintableTextReachTheTerminal) {
  struct Case {
    std::string_view text;
    std::string_view safe;     // terminal_safe
    std::string_view escaped;  // escape_controls
  };
  const Case cases[] = {
      {"plain text, \xC3\xA9 and \xF0\x9F\x98\x80", "plain text, \xC3\xA9 and \xF0\x9F\x98\x80",
       "plain text, \xC3\xA9 and \xF0\x9F\x98\x80"},
      {"a\nb\tc\r\n", "a\nb\tc\n", "a\\nb\\tc\\r\\n"},
      {"\x1b]52;c;cGF5\x07", "\xEF\xBF\xBD]52;c;cGF5\xEF\xBF\xBD", "\\x1b]52;c;cGF5\\x07"},
      {"del\x7f c1\xC2\x9B nbsp\xC2\xA0", "del\xEF\xBF\xBD c1\xEF\xBF\xBD nbsp\xC2\xA0",
       "del\\x7f c1\\u009b nbsp\xC2\xA0"},
      // A right-to-left override hides what follows; the joiner of an emoji
      // sequence is kept.
      {"txt.\u202Eexe \U0001F469\u200D\U0001F4BB", "txt.\xEF\xBF\xBD" "exe \U0001F469\u200D\U0001F4BB",
       "txt.\u202Eexe \U0001F469\u200D\U0001F4BB"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte", "bad \xFF byte"},
      {std::string_view("nul\0", 4), "nul\xEF\xBF\xBD", "nul\\x00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_safe(c.text), c.safe) << c.text;
    EXPECT_EQ(escape_controls(c.text), c.escaped) << c.text;
  }
}

}  // namespace
}  // namespace mw::utf8
