// The text area drawn into small buffers, compared with the goldens in
// tests/fixtures/tui/ (MW_UPDATE_SNAPSHOTS=1 writes them anew).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tui/support/snapshot.hpp"
#include "tui/toolkit/text_area.hpp"

namespace mw::tui {
namespace {

constexpr Color kSelectionRed = Color::named(NamedColor::Red);
constexpr Color kTextGold = Color::rgb(0xEB, 0xD2, 0x55);
constexpr Color kDim = Color::indexed(244);

TextArea numbered_lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += (i ? "\nl" : "l") + std::to_string(i);
  return TextArea::from_text(text);
}

// One frame of `area` on a fresh buffer: its rows' characters.
std::vector<std::string> frame(const TextArea& area, std::uint16_t width, std::uint16_t height) {
  Buffer buffer = Buffer::empty({0, 0, width, height});
  area.render(buffer.area(), buffer);
  return testing::characters(buffer);
}

Buffer drawn(const TextArea& area, std::uint16_t width, std::uint16_t height) {
  Buffer buffer = Buffer::empty({0, 0, width, height});
  area.render(buffer.area(), buffer);
  return buffer;
}

using Rows = std::vector<std::string>;

TEST(TextAreaSnapshot, Defaults) {
  TextArea area = TextArea::from_text("ab\ncd");
  area.jump_to(0, 1);
  testing::expect_snapshot(drawn(area, 6, 3), "text_area_defaults");
  area.move_cursor(CursorMove::End);  // a cursor after the last character is a blank
  testing::expect_snapshot(drawn(area, 6, 3), "text_area_cursor_at_line_end");
}

TEST(TextAreaSnapshot, TheViewportFollowsTheCursorJustEnough) {
  TextArea area = numbered_lines(10);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l0  ", "l1  ", "l2  "}));
  area.jump_to(5, 0);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l3  ", "l4  ", "l5  "}));  // the cursor on the last row
  area.jump_to(4, 0);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l3  ", "l4  ", "l5  "}));  // still in view: no scroll
  area.jump_to(1, 0);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l1  ", "l2  ", "l3  "}));  // back up, the cursor on the first row
  area.move_cursor(CursorMove::Bottom);
  testing::expect_snapshot(drawn(area, 4, 3), "text_area_scrolled_to_the_bottom");
  EXPECT_EQ(area.viewport_origin().row, 7u);
}

TEST(TextAreaSnapshot, PagesMoveByTheDrawnHeight) {
  TextArea area = numbered_lines(10);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l0  ", "l1  ", "l2  "}));
  area.page_down();
  EXPECT_EQ(area.cursor().row, 3u);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l3  ", "l4  ", "l5  "}));
  area.page_down();
  area.page_down();
  area.page_down();
  EXPECT_EQ(area.cursor().row, 9u);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l7  ", "l8  ", "l9  "}));  // no page past the end
  area.page_up();
  EXPECT_EQ(area.cursor().row, 6u);
  EXPECT_EQ(frame(area, 4, 3), (Rows{"l4  ", "l5  ", "l6  "}));
}

TEST(TextAreaSnapshot, TheViewportFollowsTheCursorSideways) {
  TextArea area = TextArea::from_text("0123456789\nab");
  EXPECT_EQ(frame(area, 4, 2), (Rows{"0123", "ab  "}));
  area.move_cursor(CursorMove::End);
  EXPECT_EQ(frame(area, 4, 2), (Rows{"789 ", "    "}));
  area.jump_to(0, 6);
  EXPECT_EQ(frame(area, 4, 2), (Rows{"6789", "    "}));  // still in view
  area.move_cursor(CursorMove::Head);
  EXPECT_EQ(frame(area, 4, 2), (Rows{"0123", "ab  "}));

  // Wide characters: the cursor's cell is shown whole; one cut by the left
  // edge leaves a blank.
  TextArea wide = TextArea::from_text("日本語テスト");
  wide.jump_to(0, 3);
  testing::expect_snapshot(drawn(wide, 5, 1), "text_area_wide_characters_scrolled");
  EXPECT_EQ(wide.viewport_origin().column, 3u);
}

TEST(TextAreaSnapshot, LineNumbers) {
  TextArea area = numbered_lines(12);
  area.set_line_number_style(fg(kDim));
  area.jump_to(10, 1);
  testing::expect_snapshot(drawn(area, 9, 3), "text_area_line_numbers");
  area.remove_line_number();
  EXPECT_EQ(frame(area, 9, 3), (Rows{"l8       ", "l9       ", "l10      "}));
}

TEST(TextAreaSnapshot, Selection) {
  TextArea area = TextArea::from_text("one two\nthree\nfour");
  area.jump_to(0, 4);
  area.start_selection();
  area.jump_to(1, 2);
  testing::expect_snapshot(drawn(area, 8, 3), "text_area_selection");
  area.set_selection_style(bg(kSelectionRed));
  area.set_cursor_line_style(add(Modifier::Underlined));
  testing::expect_snapshot(drawn(area, 8, 3), "text_area_selection_styled");
}

TEST(TextAreaSnapshot, AMaskHidesEveryCharacterTheCursorsToo) {
  TextArea area;
  area.set_mask_char(U'*');
  for (const char32_t c : std::u32string(U"s3cr€t")) area.insert_char(c);
  area.jump_to(0, 2);
  const Buffer buffer = drawn(area, 8, 1);
  testing::expect_snapshot(buffer, "text_area_mask");
  EXPECT_EQ(testing::characters(buffer), (Rows{"******  "}));
}

TEST(TextAreaSnapshot, BlockAndStyles) {
  TextArea area = TextArea::from_text("first\nsecond");
  area.set_block(Block().borders(Borders::All).title_top(Line(" Note ")));
  area.set_style(fg(kTextGold));
  area.set_cursor_style(fg(Color::named(NamedColor::Black)).patch(bg(kTextGold)));
  area.set_cursor_line_style(add(Modifier::Underlined));
  area.set_line_number_style(fg(kDim));
  area.jump_to(1, 3);
  testing::expect_snapshot(drawn(area, 12, 4), "text_area_block_and_styles");
  area.remove_block();
  EXPECT_EQ(frame(area, 12, 2), (Rows{" 1 first    ", " 2 second   "}));
}

// A long line mixing ASCII runs of every length with a letter and its
// accent (two characters, one cell) and a letter of two bytes: wherever
// the cursor is, the row shows the cells just before it, the cursor's cell
// last, whichever way the walk to it went.
TEST(TextAreaSnapshot, ALongLineShowsTheCellsUpToTheCursor) {
  struct Unit {
    std::string text;
    std::string shown;
    std::size_t chars;
  };
  std::vector<Unit> units;
  for (std::size_t k = 0; units.size() < 30'000; ++k) {
    for (std::size_t i = 0; i < k % 11; ++i) units.push_back({std::string(1, char('a' + i)), std::string(1, char('a' + i)), 1});
    units.push_back({"e\u0301", "e\u0301", 2});
    for (std::size_t i = 0; i < k % 7; ++i) units.push_back({std::string(1, char('A' + i)), std::string(1, char('A' + i)), 1});
    units.push_back({"\u00e9", "\u00e9", 1});
    if (k % 5 == 0) units.push_back({"\t", " ", 1});
  }
  std::string line;
  std::vector<std::size_t> first_char;  // each unit's first character
  std::size_t chars = 0;
  for (const Unit& u : units) {
    line += u.text;
    first_char.push_back(chars);
    chars += u.chars;
  }
  constexpr std::uint16_t kWidth = 12;
  for (std::size_t unit = 0; unit < units.size(); unit += 997) {
    for (const std::size_t into : {std::size_t{0}, units[unit].chars - 1}) {
      SCOPED_TRACE(std::to_string(unit) + "+" + std::to_string(into));
      TextArea area = TextArea::from_text(line);
      area.jump_to(0, first_char[unit] + into);
      std::string expected;
      for (std::size_t u = unit + 1 - std::min<std::size_t>(unit + 1, kWidth); u <= unit; ++u) expected += units[u].shown;
      for (std::size_t u = unit + 1; u < units.size() && u < kWidth; ++u) expected += units[u].shown;
      EXPECT_EQ(frame(area, kWidth, 1), (Rows{expected}));
    }
  }
}

TEST(TextAreaSnapshot, ControlCharactersAreDrawnSafely) {
  TextArea area = TextArea::from_text(std::string("a\tb\x1b[2Jc\r"));
  area.jump_to(0, 99);
  EXPECT_EQ(frame(area, 12, 1), (Rows{"a b\xEF\xBF\xBD[2Jc\xEF\xBF\xBD   "}));
}

}  // namespace
}  // namespace mw::tui
