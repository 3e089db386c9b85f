#include "tui/toolkit/buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/support/snapshot.hpp"

namespace mw::tui {
namespace {

using testing::characters;
using Rows = std::vector<std::string>;

constexpr Style kRedText = fg(Color::named(NamedColor::Red));

Buffer row_of(std::uint16_t width) { return Buffer::empty({0, 0, width, 1}); }

// Texts from notes, file names and agents are drawn as they are; none of
// their bytes may reach the terminal as a command.
TEST(BufferSetString, ControlCharactersNeverReachACell) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"a\nb\rc", "abc"},
      {"a\tb", "a b"},
      {"\x1b]52;c;aGk=\x07", "�]52;c;aGk=�"},  // an OSC 52 clipboard write
      {std::string("x\0y", 3), "x�y"},
      {"\x7f!", "�!"},
      {"\xc2\x9b" "31m", "�31m"},  // C1 CSI
      {"\xc2\x85", "�"},          // C1 NEL
      {"\xff\xfe", "��"},         // ill-formed
      {"\xe6\xbc", "�"},          // truncated
      {"ok", "ok"},
  };
  for (const auto& c : cases) {
    Buffer b = row_of(12);
    b.set_string(0, 0, c.text, {});
    std::string row = characters(b)[0];
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.shown) << c.text;
    for (const Cell& cell : b.content()) {
      for (const char ch : cell.symbol) {
        const auto u = static_cast<unsigned char>(ch);
        EXPECT_FALSE(u < 0x20 || u == 0x7F) << c.text;
      }
      EXPECT_EQ(cell.symbol.find("\xc2\x9b"), std::string::npos);
    }
  }
}

TEST(BufferSetString, AnswersThePositionAfterAndClips) {
  Buffer b = Buffer::empty({2, 1, 6, 2});
  EXPECT_EQ(b.set_string(3, 1, "abc", kRedText), (Position{6, 1}));
  EXPECT_EQ(b.set_string(5, 2, "abcdef", {}), (Position{8, 2}));
  EXPECT_EQ(b.set_stringn(2, 2, "xyz", 2, {}), (Position{4, 2}));
  EXPECT_EQ(characters(b), (Rows{" abc  ", "xy abc"}));
  EXPECT_EQ(b.cell({3, 1}).fg, Color::named(NamedColor::Red));
  EXPECT_EQ(b.cell({6, 1}).fg, Color::reset());
  // Outside the area nothing is written.
  EXPECT_EQ(b.set_string(1, 1, "zz", {}), (Position{1, 1}));
  EXPECT_EQ(b.set_string(2, 3, "zz", {}), (Position{2, 3}));
  EXPECT_EQ(characters(b), (Rows{" abc  ", "xy abc"}));
}

TEST(BufferSetString, WideSymbolsTakeTwoCells) {
  Buffer b = row_of(6);
  EXPECT_EQ(b.set_string(0, 0, "漢🦀a", kRedText), (Position{5, 0}));
  EXPECT_EQ(b.cell({0, 0}).symbol, "漢");
  EXPECT_TRUE(b.cell({1, 0}).is_continuation());
  EXPECT_EQ(b.cell({1, 0}).fg, Color::named(NamedColor::Red));
  EXPECT_EQ(b.cell({2, 0}).symbol, "🦀");
  EXPECT_TRUE(b.cell({3, 0}).is_continuation());
  EXPECT_EQ(b.cell({4, 0}).symbol, "a");
}

TEST(BufferSetString, ZeroWidthCharactersJoinTheSymbolBefore) {
  Buffer b = row_of(6);
  b.set_string(0, 0, "e\u0301x\uFE0F漢\u0308", {});
  EXPECT_EQ(b.cell({0, 0}).symbol, "e\u0301");
  EXPECT_EQ(b.cell({1, 0}).symbol, "x\uFE0F");
  EXPECT_EQ(b.cell({2, 0}).symbol, "漢\u0308");
  // A text beginning with one adds it to what is already drawn, past a
  // continuation to its wide symbol.
  EXPECT_EQ(b.set_string(4, 0, "\u0302", {}), (Position{4, 0}));
  EXPECT_EQ(b.cell({2, 0}).symbol, "漢\u0308\u0302");
  b.set_string(0, 0, "\u0303", {});  // nothing before the first column
  EXPECT_EQ(b.cell({0, 0}).symbol, "e\u0301");
}

TEST(BufferSetString, AWideSymbolCutByTheEdgeLeavesABlank) {
  const struct {
    std::uint16_t x;
    std::size_t max_width;
    std::string shown;
    std::uint16_t after;
  } cases[] = {
      {0, 5, "ab漢x", 5},   // fits
      {0, 4, "ab漢x", 4},   // fits up to the last cell given
      {1, 3, "xab x", 4},   // cut by the width given
      {2, 5, "xxab ", 5},   // cut by the area's edge
      {2, 2, "xxabx", 4},   // ends before it
      {3, 5, "xxxab", 5},
  };
  for (const auto& c : cases) {
    Buffer b = row_of(5);
    b.set_string(0, 0, "xxxxx", {});
    EXPECT_EQ(b.set_stringn(c.x, 0, "ab漢x", c.max_width, kRedText), (Position{c.after, 0}))
        << c.x << " " << c.max_width;
    EXPECT_EQ(characters(b), Rows{c.shown}) << c.x << " " << c.max_width;
  }
  Buffer b = row_of(5);
  b.set_string(2, 0, "ab漢", kRedText);
  EXPECT_EQ(b.cell({4, 0}).fg, Color::named(NamedColor::Red));  // the blank takes the style
}

TEST(BufferSetString, OverwritingHalfAWideSymbolBlanksTheOtherHalf) {
  const struct {
    std::uint16_t x;
    std::string text;
    std::string shown;
  } cases[] = {
      {0, "a", "a 漢b"},      // the head of the first: its tail blank
      {1, "a", " a漢b"},      // its tail: its head blank
      {1, "ab", " ab b"},     // the tail of one, the head of the next
      {1, "字", " 字 b"},     // a wide one over both halves
      {0, "字", "字漢b"},     // exactly over one
  };
  for (const auto& c : cases) {
    Buffer b = row_of(5);
    b.set_string(0, 0, "漢漢b", {});
    b.set_string(c.x, 0, c.text, {});
    EXPECT_EQ(characters(b), Rows{c.shown}) << c.x << " " << c.text;
    // Every continuation follows a wide symbol.
    for (std::uint16_t x = 0; x < 5; ++x) {
      const bool tail = b.cell({x, 0}).is_continuation();
      EXPECT_EQ(tail, x > 0 && symbol_width(b.cell({static_cast<std::uint16_t>(x - 1), 0}).symbol) == 2)
          << c.x << " " << c.text << " at " << x;
    }
  }
}

TEST(Buffer, ClearAndStyleAreas) {
  Buffer b = Buffer::empty({0, 0, 6, 2});
  b.set_string(0, 0, "漢漢漢", kRedText);
  b.set_string(0, 1, "abcdef", kRedText);
  b.clear({1, 0, 3, 2});
  EXPECT_EQ(characters(b), (Rows{"    漢", "a   ef"}));
  EXPECT_EQ(b.cell({2, 1}), Cell{});
  EXPECT_EQ(b.cell({0, 1}).fg, Color::named(NamedColor::Red));

  b.set_style({4, 0, 10, 10}, bg(Color::indexed(4)).patch(add(Modifier::Bold)));
  EXPECT_EQ(b.cell({5, 1}).style(), (Style{Color::named(NamedColor::Red), Color::indexed(4), Modifier::Bold, {}}));
  EXPECT_EQ(b.cell({3, 1}).bg, Color::reset());

  b.reset();
  EXPECT_EQ(b, Buffer::empty({0, 0, 6, 2}));
  b.resize({1, 2, 3, 4});
  EXPECT_EQ(b.area(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(b.content().size(), 12u);
  EXPECT_EQ(b.index_of({2, 3}), 4u);
  EXPECT_EQ(b.position_of(4), (Position{2, 3}));
}

}  // namespace
}  // namespace mw::tui
