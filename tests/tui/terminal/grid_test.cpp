// The embedded terminal's grid driven through the parser: byte sequences,
// possibly cut across several reads, against the text, cursor and styles
// they leave.

#include "tui/terminal/grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mw::tui::terminal {
namespace {

// One read's bytes, or a resize of the grid between reads.
struct Step {
  // Fed after the resize of the same step, so a step with both shows how the bytes act on a grid
  // that has already changed size.
  std::string bytes;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> resize{};  // width, height
};

// Expects a valid code point and picks the length by its range. U+20AC takes the three-byte
// branch: 0x20AC >> 12 is 2, giving E2, then the two lower groups of six bits give 82 and AC.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Cells lie row after row, so x of row y is at y * width + x. Blanks at the end are cut, which
// means this text cannot show whether a cell there was written as a space or left alone; styles
// are not seen either.
std::string row_text(const std::vector<GridCell>& cells, std::uint16_t width, std::uint16_t y) {
  std::string out;
  for (std::uint16_t x = 0; x < width; ++x) out += utf8_of(cells[std::size_t{y} * width + x].ch);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The screen's rows without trailing blanks, trailing blank rows dropped.
std::vector<std::string> rows_of(const TerminalGrid& grid, const std::vector<GridCell>& cells) {
  // The cells are passed apart from the grid because it holds two screens: grid.screen() is the
  // one on display, grid.cells the normal one even while the alternate screen shows.
  std::vector<std::string> rows;
  for (std::uint16_t y = 0; y < grid.height; ++y) rows.push_back(row_text(cells, grid.width, y));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// A scrollback line is read as a grid of one row with its own length as the width.
std::string line_text(const std::vector<GridCell>& line) {
  return row_text(line, static_cast<std::uint16_t>(line.size()), 0);
}

Style named_fg(NamedColor c) { return {.fg = Color::named(c)}; }

// One row of the table: the steps to feed, then what the grid must show. The members with defaults
// come last so that most rows can leave them out.
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> rows;  // of the screen on display
  // The cursor is counted from 0, while the positions in the escape sequences are counted from 1:
  // \x1b[5;5H is x 4, y 4.
  std::uint16_t x;
  std::uint16_t y;
  // Further checks on the grid, such as styles, title or scrollback; may be empty.
  std::function<void(const TerminalGrid&)> also{};
  std::uint16_t width = 80;
  std::uint16_t height = 24;
};

TerminalGrid run(const Case& c) {
  TerminalGrid grid(c.width, c.height);
  // One parser serves all the steps, since it carries a sequence or a character that one read left
  // unfinished into the next.
  VtParser parser;
  for (const auto& step : c.steps) {
    if (step.resize) grid.resize(step.resize->first, step.resize->second);
    feed(parser, grid, step.bytes);
  }
  return grid;
}

// Ends each number with a bare line feed, which is enough because the grid returns the carriage on
// it too. With an empty first part, 1 to 3 gives "1\n2\n3\n".
std::string lines(std::string_view first, int from, int to) {
  std::string out(first);
  for (int i = from; i <= to; ++i) out += std::to_string(i) + "\n";
  return out;
}

// These strings have to stand above the table: objects of one source file are initialised in
// order, and the table copies them while it is built.
const std::string k80a(80, 'a');
const std::string kTenLetters = "abcdefghij";
// On a grid of three rows this fills the screen without scrolling and leaves the cursor at x 1 on
// the last row.
const std::string kThreeRows = "1\r\n2\r\n3";

// Each row starts from a fresh grid and parser. Some literals are cut into adjacent pieces because
// a hex escape takes in all the hex digits that follow: "\xff" "a" is two bytes, while "\xffa"
// would be read as one escape.
const Case kCases[] = {
    {"eighty characters wrap at once to the next line", {{k80a}}, {k80a}, 0, 1},
    {"line feed alone returns the carriage", {{"ab\ncd"}}, {"ab", "cd"}, 2, 1},
    {"the last cell of the last row scrolls the screen at once",
     {{"top\x1b[24;1H" + std::string(80, 'z')}},
     {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", std::string(80, 'z')},
     0,
     23,
     [](const TerminalGrid& g) {
       // Writing the 80th z wraps at once, and on the last row that wrap scrolls, so "top" leaves
       // the screen without any further output. The size is asserted first because front() needs a
       // line.
       ASSERT_EQ(g.scrollback.size(), 1u);
       EXPECT_EQ(line_text(g.scrollback.front()), "top");
       // The stored line keeps the full width, blanks included; line_text only hides them.
       EXPECT_EQ(g.scrollback.front().size(), 80u);
     }},
    {"10,001 lines off the top keep the newest 10,000",
     {{lines("", 0, 10000)}},
     {},
     0,
     0,
     [](const TerminalGrid& g) {
       // On a screen of one row each line feed pushes one line off the top. The numbers 0 to 10000
       // are 10,001 lines, so exactly the oldest, "0", is dropped.
       ASSERT_EQ(g.scrollback.size(), 10'000u);
       EXPECT_EQ(line_text(g.scrollback.front()), "1");
       EXPECT_EQ(line_text(g.scrollback.back()), "10000");
     },
     10,
     1},
    {"the alternate screen keeps no scrollback",
     {{"\x1b[?1049h" + lines("", 1, 5)}},
     {},
     0,
     0,
     [](const TerminalGrid& g) { EXPECT_TRUE(g.scrollback.empty()); },
     10,
     1},
    {"tab from 75 goes to 79 and stays there", {{"\x1b[76G\tx\x1b[80G\t"}}, {std::string(79, ' ') + "x"}, 79, 1},
    {"tab stops every eight columns", {{"a\tb"}}, {"a       b"}, 9, 0},
    {"backspace stops at column 0", {{"\b\bq"}}, {"q"}, 1, 0},
    {"H with 0;0 homes", {{"\x1b[5;5H\x1b[0;0Hx"}}, {"x"}, 1, 0},
    {"H without parameters homes", {{"\x1b[5;5H\x1b[Hx"}}, {"x"}, 1, 0},
    {"H past the grid clamps", {{"\x1b[99;999H"}}, {}, 79, 23},
    {"5B on row 22 stops on the last row", {{"\x1b[23;1H\x1b[5B"}}, {}, 0, 23},
    {"cursor moves saturate at the edges", {{"\x1b[3;3H\x1b[9A\x1b[9D\x1b[2E\x1b[999C"}}, {}, 79, 2},
    {"2J on the alternate screen blanks it and homes, the normal screen untouched",
     {{"normal\x1b[?1049h"}, {"alt text\x1b[2J"}},
     {},
     0,
     0,
     [](const TerminalGrid& g) {
       EXPECT_TRUE(g.use_alt_screen);
       // The normal screen stays in cells while the alternate one is on display, so it is read
       // directly here and not through screen().
       EXPECT_EQ(row_text(g.cells, g.width, 0), "normal");
     }},
    {"SGR 1 and 31 give bold red; 22 drops bold and keeps red; 0 clears",
     {{"\x1b[1m\x1b[31mA\x1b[22mB\x1b[0mC"}},
     {"ABC"},
     3,
     0,
     [](const TerminalGrid& g) {
       EXPECT_EQ(g.cell(0, 0)->style, named_fg(NamedColor::Red).patch(add(Modifier::Bold)));
       // SGR 22 records bold and dim as taken away, which is a different style from one that never
       // mentioned them; comparing with plain red would fail.
       EXPECT_EQ(g.cell(1, 0)->style, named_fg(NamedColor::Red).patch(remove(Modifier::Bold | Modifier::Dim)));
       EXPECT_EQ(g.cell(2, 0)->style, Style{});
     }},
    {"38;5;196 is palette index 196; 37 and 97 are both white; 39 the default",
     {{"\x1b[38;5;196ma\x1b[37mb\x1b[97mc\x1b[39md\x1b[48;5;300me\x1b[0;48;2;1;2;300mf"}},
     {"abcdef"},
     6,
     0,
     [](const TerminalGrid& g) {
       EXPECT_EQ(g.cell(0, 0)->style.fg, Color::indexed(196));
       EXPECT_EQ(g.cell(1, 0)->style.fg, Color::named(NamedColor::White));
       EXPECT_EQ(g.cell(2, 0)->style.fg, Color::named(NamedColor::White));
       // 39 sets the reset colour explicitly; the foreground does not go back to unset.
       EXPECT_EQ(g.cell(3, 0)->style.fg, Color::reset());
       // 300 does not fit a palette index and counts as 0, not as 300 modulo 256, which would be
       // 44.
       EXPECT_EQ(g.cell(4, 0)->style.bg, Color::indexed(0));
       // The leading 0 clears the foreground and the earlier background, so only the new
       // background is left. Its blue of 300 becomes 0 by the same rule.
       EXPECT_EQ(g.cell(5, 0)->style, (Style{.bg = Color::rgb(1, 2, 0)}));
     }},
    {"an incomplete 38;2 leaves the colour and reads on: 2 is dim",
     {{"\x1b[31m\x1b[38;2;10;20mx"}},
     {"x"},
     1,
     0,
     [](const TerminalGrid& g) {
       // With the blue part missing, 38 is passed over and the numbers after it are read as codes
       // of their own: 2 sets dim, while 10 and 20 change nothing. Red from the first sequence
       // stays.
       EXPECT_EQ(g.cell(0, 0)->style, named_fg(NamedColor::Red).patch(add(Modifier::Dim)));
     }},
    {"bright and background colours",
     {{"\x1b[90;101ma\x1b[96;47mb"}},
     {"ab"},
     2,
     0,
     [](const TerminalGrid& g) {
       // 90 to 97 are the bright foregrounds and 100 to 107 the bright backgrounds, so 101 is
       // light red. The second sequence sets both colours again, so nothing of the first shows in
       // the next cell.
       EXPECT_EQ(g.cell(0, 0)->style,
                 (Style{.fg = Color::named(NamedColor::DarkGray), .bg = Color::named(NamedColor::LightRed)}));
       EXPECT_EQ(g.cell(1, 0)->style,
                 (Style{.fg = Color::named(NamedColor::LightCyan), .bg = Color::named(NamedColor::White)}));
     }},
    {"blanks never take the drawing background",
     {{"ab\x1b[41m\x1b[1;1H\x1b[K"}},
     {},
     0,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(*g.cell(0, 0), kBlankCell); }},
    {
        "1049 there and back after the grid shrank restores the normal screen, cursor clamped",
        {{"abcdefgh\r\n\x1b[5Cxy\x1b[32m"}, {"\x1b[?1049h\x1b[0mjunk"}, {"\x1b[?1049l", {{std::pair{6, 1}}}}},
        {"abcdef"},
        5,
        0,
        [](const TerminalGrid& g) {
          // The cursor was at x 7, y 1 when the alternate screen came on. The grid shrinks to 6 by
          // 1 before the switch back, so the restored position is clamped to 5, 0.
          EXPECT_FALSE(g.use_alt_screen);
          // The drawing style is saved with the cursor: the reset sent on the alternate screen
          // does not undo the green set before it.
          EXPECT_EQ(g.style, named_fg(NamedColor::Green));
        },
    },
    {"1049 leaves the normal screen exactly as it was",
     {{"one\r\ntwo\x1b[?1049hX\x1b[2;2HY\x1b[?1049l!"}},
     {"one", "two!"},
     4,
     1},
    {"save and restore keep one slot per screen",
     {{"\x1b[2;3H\x1b[s\x1b[?1049h\x1b[5;5H\x1b"
       "7\x1b[H\x1b"
       "8"}},
     {},
     4,
     4,
     [](const TerminalGrid& g) { EXPECT_EQ(g.saved_cursors[0].x, 2); }},
    {"cursor visibility", {{"\x1b[?25l"}}, {}, 0, 0, [](const TerminalGrid& g) { EXPECT_FALSE(g.cursor_visible); }},
    {"bracketed paste asked for", {{"\x1b[?2004h"}}, {}, 0, 0,
     [](const TerminalGrid& g) { EXPECT_TRUE(g.bracketed_paste); }},
    {"bracketed paste asked for and given up", {{"\x1b[?2004h\x1b[?25;2004l"}}, {}, 0, 0,
     [](const TerminalGrid& g) {
       // One sequence can name several modes, and both of them are switched off.
       EXPECT_FALSE(g.bracketed_paste);
       EXPECT_FALSE(g.cursor_visible);
     }},
    {"ESC ( B changes nothing", {{"a\x1b(Bb"}}, {"ab"}, 2, 0},
    {"OSC 2 takes its first further parameter; OSC 1 changes nothing",
     {{"\x1b]2;first;second;third\x07\x1b]1;icon\x07"}},
     {},
     0,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(g.title, "first"); }},
    {"OSC 0 ended by ST, split across reads",
     {{"\x1b]0;ti"}, {"tle\x1b"}, {"\\z"}},
     {"z"},
     1,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(g.title, "title"); }},
    {"an OSC title that is not UTF-8 is refused",
     {{"\x1b]2;ok\x07\x1b]2;\xff\x07"}},
     {},
     0,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(g.title, "ok"); }},
    {"a UTF-8 character split across two reads is one cell", {{"\xc3"}, {"\xa9\xe2\x82"}, {"\xac"}}, {"é€"}, 2, 0},
    {"ill-formed UTF-8 prints U+FFFD per maximal subpart",
     {{"\xff"
       "a\xe2\x82"
       "b\xe0\x80"
       "c"}},
     {"\xef\xbf\xbd"
      "a\xef\xbf\xbd"
      "b\xef\xbf\xbd\xef\xbf\xbd"
      "c"},
     7,
     0},
    {"a wide character still takes one cell", {{"\xe6\xbc\xa2x"}}, {"漢x"}, 2, 0},
    {"a device control string is passed over", {{"a\x1bPq#0;2;0;0;0\x1b\\b"}}, {"ab"}, 2, 0},
    {"a CSI sequence cut across reads",
     {{"\x1b["}, {"3"}, {"1mx"}},
     {"x"},
     1,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(g.cell(0, 0)->style, named_fg(NamedColor::Red)); }},
    {"CAN aborts a sequence",
     {{"\x1b[31\x18mx"}},
     {"mx"},
     2,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(g.cell(0, 0)->style, Style{}); }},
    {"P on the last column blanks only that cell",
     {{kTenLetters + "\x1b[1;10H\x1b[5P"}},
     {"abcdefghi"},
     9,
     0,
     {},
     10,
     3},
    {"P shifts the rest of the row left", {{kTenLetters + "\x1b[1;3H\x1b[2P"}}, {"abefghij"}, 2, 0, {}, 10, 3},
    {"P past the row's end blanks to its end", {{kTenLetters + "\x1b[1;3H\x1b[99P"}}, {"ab"}, 2, 0, {}, 10, 3},
    {"X blanks up to the row's end and keeps the cursor",
     {{kTenLetters + "\x1b[1;8H\x1b[9X"}},
     {"abcdefg"},
     7,
     0,
     {},
     10,
     3},
    {"L on the last row blanks it", {{kThreeRows + "\x1b[3;1H\x1b[L"}}, {"1", "2"}, 0, 2, {}, 10, 3},
    {"L pushes rows down and loses the last", {{kThreeRows + "\x1b[2;1H\x1b[L"}}, {"1", "", "2"}, 0, 1, {}, 10, 3},
    {"M pulls rows up and blanks the last", {{kThreeRows + "\x1b[2;1H\x1b[M"}}, {"1", "3"}, 0, 1, {}, 10, 3},
    {"M on the last row blanks it", {{kThreeRows + "\x1b[3;1H\x1b[9M"}}, {"1", "2"}, 0, 2, {}, 10, 3},
    {"S and T scroll the whole screen", {{kThreeRows + "\x1b[S"}, {"\x1b[2T"}}, {"", "", "2"}, 1, 2, {}, 10, 3},
    {"reverse index on the top row scrolls down", {{kThreeRows + "\x1b[H\x1bM"}}, {"", "1", "2"}, 0, 0, {}, 10, 3},
    {"J 1 clears the rows above and the row up to the cursor",
     {{kThreeRows + "\x1b[2;1H\x1b[1J"}},
     {"", "", "3"},
     0,
     1,
     {},
     10,
     3},
    {"K 1 clears up to and including the cursor",
     {{kTenLetters + "\x1b[1;3H\x1b[1K"}},
     {"   defghij"},
     2,
     0,
     {},
     10,
     3},
    {"more than 32 parameters drop the sequence",
     {{"\x1b[" + std::string(33 * 2 - 1, ';') + "31mx"}},
     {"x"},
     1,
     0,
     [](const TerminalGrid& g) { EXPECT_EQ(g.cell(0, 0)->style, Style{}); }},
};

class GridTable : public ::testing::TestWithParam<Case> {};

TEST_P(GridTable, LeavesTextCursorAndStyles) {
  const Case& c = GetParam();
  const TerminalGrid grid = run(c);
  // Compares the screen on display, which is the alternate one if the case left it on.
  EXPECT_EQ(rows_of(grid, grid.screen()), c.rows);
  EXPECT_EQ(grid.cursor_x, c.x);
  EXPECT_EQ(grid.cursor_y, c.y);
  // Calling an empty std::function throws, so cases without further checks are skipped.
  if (c.also) c.also(grid);
}

// GoogleTest takes only letters, digits and underscores in these names. Each run of other
// characters becomes one underscore, and the index keeps names apart that would come out equal: "H
// with 0;0 homes" becomes H_with_0_0_homes_8.
INSTANTIATE_TEST_SUITE_P(Sequences, GridTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             const char ch = *p;
                             if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
                               name += ch;
                             } else if (!name.empty() && name.back() != '_') {
                               name += '_';
                             }
                           }
                           return name + "_" + std::to_string(info.index);
                         });

TEST(CsiParams, SubParametersFollowTheirParameter) {
  // Listens to the parser directly, without a grid, so the parameters can be checked as they are
  // handed over.
  struct Recorder final : VtPerformer {
    std::vector<std::vector<std::uint16_t>> groups;
    std::string intermediates;
    char final_byte = 0;
    void print(char32_t) override {}
    void execute(std::uint32_t) override {}
    void csi_dispatch(const CsiParams& params, std::string_view inter, char f) override {
      for (std::size_t i = 0; i < params.size(); ++i) {
        // Copied out at once, as the checks run only after the parser has returned.
        const auto g = params.group(i);
        groups.emplace_back(g.begin(), g.end());
      }
      intermediates = inter;
      final_byte = f;
    }
    void esc_dispatch(std::string_view, char) override {}
    void osc_dispatch(std::span<const std::string_view>) override {}
  } recorder;
  VtParser parser;
  parser.advance(recorder, std::string_view("\x1b[?1;2:3;;99999 q"));
  // A colon joins 2 and 3 into one group, while a semicolon starts a new one. The empty parameter
  // counts as 0, and 99999 stops at the largest 16-bit value instead of wrapping to 34463.
  EXPECT_EQ(recorder.groups, (std::vector<std::vector<std::uint16_t>>{{1}, {2, 3}, {0}, {65535}}));
  // The private marker before the parameters and the space after them arrive in one string, in the
  // order they were read.
  EXPECT_EQ(recorder.intermediates, "? ");
  EXPECT_EQ(recorder.final_byte, 'q');
}

// However a program's output is cut into reads, the grid ends the same, and
// the cursor never leaves it.
TEST(GridReads, AnySplitOfTheOutputGivesTheSameGrid) {
  // Fragments that random joining turns into whole, broken and aborted sequences. Several are
  // parts of UTF-8 characters: \xc3 followed by \xa9 makes one character, while either alone is
  // ill-formed.
  const std::vector<std::string> pieces{"\x1b",
                                        "[",
                                        "]",
                                        "P",
                                        "?",
                                        ";",
                                        ":",
                                        "0",
                                        "1",
                                        "2",
                                        "5",
                                        "9",
                                        "38",
                                        "48",
                                        "1049",
                                        "h",
                                        "l",
                                        "m",
                                        "H",
                                        "J",
                                        "K",
                                        "L",
                                        "M",
                                        "P",
                                        "X",
                                        "S",
                                        "T",
                                        "A",
                                        "C",
                                        "s",
                                        "u",
                                        "7",
                                        "8",
                                        "D",
                                        "(",
                                        " ",
                                        "\x07",
                                        "\x18",
                                        "\r",
                                        "\n",
                                        "\t",
                                        "\b",
                                        "a",
                                        "Z",
                                        "\xc3",
                                        "\xa9",
                                        "\xe2\x82\xac",
                                        "\xf0\x9f",
                                        "\x98\x80",
                                        "\xff",
                                        "\x9b",
                                        "\\"};
  // The fixed seed makes a failing round come back on the next run; the round number is printed
  // with the failure.
  std::mt19937 random(20261220);
  for (int round = 0; round < 300; ++round) {
    std::string output;
    const int length = std::uniform_int_distribution<int>(1, 400)(random);
    for (int i = 0; i < length; ++i) {
      output += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
    }
    // A small grid, so that wraps, scrolls and clamped moves happen often.
    TerminalGrid whole(20, 6);
    VtParser whole_parser;
    feed(whole_parser, whole, output);

    TerminalGrid split(20, 6);
    VtParser split_parser;
    // Takes 1 to 7 bytes at a time. substr shortens the last part, and the offset may then pass
    // the end, which stops the loop.
    for (std::size_t at = 0; at < output.size();) {
      const std::size_t n = std::uniform_int_distribution<std::size_t>(1, 7)(random);
      feed(split_parser, split, std::string_view(output).substr(at, n));
      at += n;
      // Checked after each part, because a cursor outside the grid could be back inside by the
      // end. It must lie strictly within: a wrap happens at once, so there is no state past the
      // last column.
      ASSERT_LT(split.cursor_x, split.width);
      ASSERT_LT(split.cursor_y, split.height);
    }
    // Both screens are compared, not only the one on display, as a round can end on either.
    ASSERT_EQ(split.cells, whole.cells) << round;
    ASSERT_EQ(split.alt_cells, whole.alt_cells) << round;
    ASSERT_EQ(split.scrollback, whole.scrollback) << round;
    ASSERT_EQ(split.style, whole.style) << round;
    ASSERT_EQ(split.title, whole.title) << round;
    ASSERT_EQ(std::pair(split.cursor_x, split.cursor_y), std::pair(whole.cursor_x, whole.cursor_y)) << round;
    ASSERT_EQ(split.use_alt_screen, whole.use_alt_screen) << round;
  }
}

// A 10x6 screen of numbered rows with two lines in the scrollback, the
// cursor on `row` (1-based).
TerminalGrid numbered_grid(VtParser& parser, int row) {
  TerminalGrid grid(10, 6);
  // Eight lines on six rows scroll twice, which moves "old 1" and "old 2" into the scrollback and
  // leaves 0 to 5 on the screen. The 5 has no line feed after it, as that would scroll a third
  // time. The cursor ends at x 2.
  feed(parser, grid, "old 1\r\nold 2\r\n" + lines("", 0, 4) + "5\x1b[" + std::to_string(row) + ";3H");
  return grid;
}

// A counted scroll, insert or delete leaves what that many single ones
// would, with no more of them than the screen has rows: the rest would
// only move blanks, or push blank lines into the scrollback.
TEST(CountedEdits, EqualAsManySingleOnesAsTheScreenHasRows) {
  const std::uint16_t height = 6;
  for (const char final_byte : {'S', 'T', 'L', 'M'}) {
    // The counts lie below, at and just above the height of 6, then far beyond it; 65535 is the
    // largest parameter the parser hands on.
    for (const int count : {1, 2, 5, 6, 7, 99, 65535}) {
      // The first, a middle and the last row, since L and M work from the cursor's row down.
      for (const int row : {1, 3, 6}) {
        SCOPED_TRACE(::testing::Message() << "CSI " << count << " " << final_byte << " on row " << row);
        VtParser counted_parser;
        TerminalGrid counted = numbered_grid(counted_parser, row);
        feed(counted_parser, counted, "\x1b[" + std::to_string(count) + final_byte);

        VtParser single_parser;
        TerminalGrid single = numbered_grid(single_parser, row);
        // Stops at the height: for a count of 99 only six single scrolls are sent, and the counted
        // one must leave the same scrollback, without 93 blank lines more.
        for (int i = 0; i < std::min<int>(count, height); ++i) {
          feed(single_parser, single, std::string("\x1b[") + final_byte);
        }

        EXPECT_EQ(rows_of(counted, counted.cells), rows_of(single, single.cells));
        // The text alone would miss differences in style and in trailing blanks.
        EXPECT_EQ(counted.cells, single.cells);
        EXPECT_EQ(counted.scrollback, single.scrollback);
        EXPECT_EQ(std::pair(counted.cursor_x, counted.cursor_y), std::pair(single.cursor_x, single.cursor_y));
      }
    }
  }
}

TEST(CountedEdits, ScrollingUpKeepsAtMostTheScrollbacksLines) {
  struct Bound {
    const char* name;
    std::size_t max_scrollback;
    std::string bytes;
    std::vector<std::string> scrollback;  // oldest first
    std::vector<std::string> screen;
  };
  // What is left of rows 0 to 5 after two scrolls up; the two blank rows that came in at the
  // bottom are dropped by rows_of.
  const std::vector<std::string> kLeft{"2", "3", "4", "5"};
  // The grid starts with two old lines in the scrollback. Scrolling up by two adds 0 and 1, which
  // makes four lines: they just fit a cap of 4, while a cap of 3 drops "old 1". A full scroll adds
  // all six rows, so a cap of 3 keeps only 3, 4 and 5.
  const Bound bounds[] = {
      {"the whole screen into room for more", 100, "\x1b[65535S", {"old 1", "old 2", "0", "1", "2", "3", "4", "5"}, {}},
      {"only the newest rows when the cap is below the height", 3, "\x1b[65535S", {"3", "4", "5"}, {}},
      {"up to the cap", 4, "\x1b[2S", {"old 1", "old 2", "0", "1"}, kLeft},
      {"the oldest lines make room at the cap", 3, "\x1b[2S", {"old 2", "0", "1"}, kLeft},
      {"none kept", 0, "\x1b[65535S", {}, {}},
      {"the alternate screen keeps none", 100, "\x1b[?1049habc\x1b[65535S", {"old 1", "old 2"}, {}},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.name);
    VtParser parser;
    TerminalGrid grid = numbered_grid(parser, 1);
    // The cap is lowered after the grid was filled, so lines already above it are taken off by
    // hand. That way the scroll starts from a scrollback within its cap; with a cap of 0 both old
    // lines go.
    grid.max_scrollback = b.max_scrollback;
    while (grid.scrollback.size() > b.max_scrollback) grid.scrollback.pop_front();
    feed(parser, grid, b.bytes);
    std::vector<std::string> kept;
    for (const auto& line : grid.scrollback) {
      // Lines pushed by a counted scroll must be as wide as the screen, like those pushed one at a
      // time.
      EXPECT_EQ(line.size(), grid.width);
      kept.push_back(line_text(line));
    }
    EXPECT_EQ(kept, b.scrollback);
    // In the alternate screen's case this is the blank alternate screen, while the scrollback
    // still holds the normal screen's two old lines.
    EXPECT_EQ(rows_of(grid, grid.screen()), b.screen);
  }
}

// Output fed in parts that each stop once the grid has done a little
// work gives the grid that one feed of all of it gives: no byte is lost,
// every part takes at least one byte, and none writes more than its
// allowance and two screens.
TEST(GridReads, FeedingWithAnAllowanceLosesNothing) {
  std::string output;
  for (int i = 0; i < 200; ++i) {
    output +=
        "line " + std::to_string(i) + "\r\n\x1b[31m\xc3\xa9\x1b[0m\x1b[2S\x1b[3;2H\x1b[4L\x1b[M\x1b[T\x1b[9P\x1b[5X";
    if (i % 50 == 0) output += "\x1b[?1049h\x1b[2J\x1b]2;title " + std::to_string(i) + "\x07\x1b[?1049l";
  }
  TerminalGrid whole(20, 6);
  VtParser whole_parser;
  feed(whole_parser, whole, output);

  // From a stop after almost any write, through 120, which is one full screen of 20 by 6, to
  // several screens in one part.
  for (const std::uint64_t allowance : {1u, 7u, 120u, 1000u}) {
    SCOPED_TRACE(allowance);
    TerminalGrid parts(20, 6);
    VtParser parts_parser;
    const std::uint64_t screen = std::uint64_t{parts.width} * parts.height;
    for (std::string_view rest = output; !rest.empty();) {
      // The counter runs on over the life of the grid, so the work of one part is the difference
      // between two readings.
      const std::uint64_t before = parts.cells_written;
      const std::size_t taken = feed(parts_parser, parts, rest, allowance);
      // A part that took nothing would leave the rest unchanged and the loop would not end.
      ASSERT_GT(taken, 0u);
      ASSERT_LE(taken, rest.size());
      // A single operation is not cut in the middle, so a part may go past its allowance by what
      // its last one writes.
      ASSERT_LE(parts.cells_written - before, allowance + 2 * screen);
      // Stopping early is right only once the allowance is used up; the last part may end below it
      // because the output ran out.
      if (taken < rest.size()) {
        ASSERT_GE(parts.cells_written - before, allowance);
      }
      rest.remove_prefix(taken);
    }
    EXPECT_EQ(parts.cells, whole.cells);
    EXPECT_EQ(parts.alt_cells, whole.alt_cells);
    EXPECT_EQ(parts.scrollback, whole.scrollback);
    EXPECT_EQ(parts.style, whole.style);
    EXPECT_EQ(parts.title, whole.title);
    EXPECT_EQ(std::pair(parts.cursor_x, parts.cursor_y), std::pair(whole.cursor_x, whole.cursor_y));
  }
}

TEST(GridReads, AnEmptyGridTakesAnythingWithoutAWrite) {
  // Without rows or columns there is no last cell to clamp to, so a computation such as width - 1
  // would wrap around.
  TerminalGrid grid(0, 0);
  VtParser parser;
  // Covers printing, line feeds, cursor moves, inserting, deleting, blanking, scrolling both ways,
  // a tab and the switch between the screens, each of which would otherwise index a cell.
  feed(parser, grid, "abc\r\n\x1b[5;5H\x1b[3L\x1b[2M\x1b[4P\x1b[9X\x1b[2J\x1b[S\x1b[T\x1bM\x1b[?1049h\t\x1b[?1049l");
  EXPECT_EQ(grid.cursor_x, 0);
  EXPECT_EQ(grid.cursor_y, 0);
  EXPECT_TRUE(grid.cells.empty());
  // The grid must still be usable after that: on three columns "abc" fills the first row and
  // wraps, so d lands at x 0, y 1.
  grid.resize(3, 2);
  feed(parser, grid, "abcd");
  EXPECT_EQ(grid.cell(0, 1)->ch, U'd');
}

}  // namespace
}  // namespace mw::tui::terminal
