/*
 * Tests the text area through its public calls: each test builds an area, places the cursor,
 * applies moves or edits, then compares text, cursor, yank text and selection. Tables of cases
 * cover the single moves and edits, and longer sequences cover state that builds up, namely the
 * selection, the undo history and the yank text. The order of calls matters in those, since a move
 * ends a run of typing, an edit drops the redo steps, and a mask changes what is recorded. The
 * last test mixes random operations and checks that undo and redo lead back to both ends.
 */
#include "tui/toolkit/text_area.hpp"

#include "tests/support/freed_memory.hpp"

#include <gtest/gtest.h>

#include "tests/tui/support/event_printing.hpp"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace mw::tui {

namespace {

// Places the cursor with jump_to, which clamps a position off the text and pulls one inside a
// character back to its start. A mistyped case would therefore start elsewhere without an error,
// so some callers first assert that the cursor is where they asked.
TextArea area_at(std::string_view text, TextPosition cursor) {
  TextArea area = TextArea::from_text(text);
  area.jump_to(cursor.row, cursor.column);
  return area;
}

TEST(TextArea, StartsWithOneEmptyLine) {
  const TextArea area;
  EXPECT_EQ(area.line_count(), 1u);
  EXPECT_EQ(area.text(), "");
  EXPECT_EQ(TextArea(std::vector<std::string>{}).line_count(), 1u);
  const TextArea four = TextArea::from_text("a\n\nb\n");
  EXPECT_EQ(four.lines(), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(four.line(2), "b");
  EXPECT_EQ(four.line(4), "");
}

TEST(TextArea, Motions) {
  const struct {
    std::string text;
    TextPosition from;
    CursorMove move;
    TextPosition to;
  } cases[] = {
      // Punctuation is a class of its own.
      {"foo.bar  baz", {0, 0}, CursorMove::WordForward, {0, 3}},
      {"foo.bar  baz", {0, 3}, CursorMove::WordForward, {0, 4}},
      {"foo.bar  baz", {0, 4}, CursorMove::WordForward, {0, 9}},
      {"foo.bar  baz", {0, 9}, CursorMove::WordForward, {0, 12}},
      {"foo.bar  baz", {0, 0}, CursorMove::WordEnd, {0, 2}},
      {"foo.bar  baz", {0, 2}, CursorMove::WordEnd, {0, 3}},
      {"foo.bar  baz", {0, 3}, CursorMove::WordEnd, {0, 6}},
      {"foo.bar  baz", {0, 6}, CursorMove::WordEnd, {0, 11}},
      {"foo.bar  baz", {0, 12}, CursorMove::WordBack, {0, 9}},
      {"foo.bar  baz", {0, 9}, CursorMove::WordBack, {0, 4}},
      {"foo.bar  baz", {0, 4}, CursorMove::WordBack, {0, 3}},
      {"foo.bar  baz", {0, 3}, CursorMove::WordBack, {0, 0}},
      {"foo.bar  baz", {0, 0}, CursorMove::WordBack, {0, 0}},
      {"a->b", {0, 0}, CursorMove::WordForward, {0, 1}},
      {"a->b", {0, 1}, CursorMove::WordEnd, {0, 2}},
      // Underscores, digits and combining marks are word characters.
      {"snake_case2 x", {0, 0}, CursorMove::WordForward, {0, 12}},
      {"e\u0301te x", {0, 0}, CursorMove::WordForward, {0, 5}},
      // CJK letters make words; the ideographic comma is punctuation and
      // the ideographic space is white space.
      {"日本語 テスト、終わり", {0, 0}, CursorMove::WordForward, {0, 4}},
      {"日本語 テスト、終わり", {0, 4}, CursorMove::WordForward, {0, 7}},
      {"日本語 テスト、終わり", {0, 7}, CursorMove::WordForward, {0, 8}},
      {"日本語 テスト、終わり", {0, 0}, CursorMove::WordEnd, {0, 2}},
      {"日本語 テスト、終わり", {0, 10}, CursorMove::WordBack, {0, 8}},
      {"日本語\u3000終", {0, 0}, CursorMove::WordForward, {0, 4}},
      // Motions cross lines; an empty line is a word for w and b.
      {"foo\n\n  bar", {0, 0}, CursorMove::WordForward, {1, 0}},
      {"foo\n\n  bar", {1, 0}, CursorMove::WordForward, {2, 2}},
      {"foo\n\n  bar", {2, 2}, CursorMove::WordBack, {1, 0}},
      {"foo\n\n  bar", {1, 0}, CursorMove::WordBack, {0, 0}},
      {"foo\n\n  bar", {0, 2}, CursorMove::WordEnd, {2, 4}},
      {"foo  \nbar", {0, 0}, CursorMove::WordForward, {1, 0}},
      {"foo\n  bar", {1, 2}, CursorMove::WordBack, {0, 0}},
      {"foo\nbar  ", {1, 0}, CursorMove::WordForward, {1, 5}},  // no next word: the text's end
      {"a b", {0, 2}, CursorMove::WordEnd, {0, 3}},
      // Characters and lines.
      {"ab\ncd", {0, 2}, CursorMove::Forward, {1, 0}},
      {"ab\ncd", {1, 0}, CursorMove::Back, {0, 2}},
      {"ab\ncd", {1, 2}, CursorMove::Forward, {1, 2}},
      {"ab\ncd", {0, 0}, CursorMove::Back, {0, 0}},
      {"long line\nab", {0, 7}, CursorMove::Down, {1, 2}},
      {"long line\nab", {1, 2}, CursorMove::Up, {0, 2}},
      {"long line\nab", {1, 1}, CursorMove::Down, {1, 1}},
      {"long line\nab", {0, 1}, CursorMove::Up, {0, 1}},
      {"日本語", {0, 1}, CursorMove::End, {0, 3}},
      {"日本語", {0, 2}, CursorMove::Head, {0, 0}},
      {"ab\ncdef\nxyz", {1, 4}, CursorMove::Top, {0, 2}},
      {"ab\ncdef\nxyz", {1, 4}, CursorMove::Bottom, {2, 3}},
  };
  for (const auto& c : cases) {
    TextArea area = area_at(c.text, c.from);
    // Stops the test if jump_to moved the start, because the expected target would then be
    // measured from the wrong place.
    ASSERT_EQ(area.cursor(), c.from) << c.text;
    area.move_cursor(c.move);
    // The move is printed as its enumerator's number, so a failing row is found by its text, start
    // and that number.
    EXPECT_EQ(area.cursor(), c.to) << c.text << " from " << ::testing::PrintToString(c.from) << " move "
                                   << static_cast<int>(c.move);
    EXPECT_EQ(area.text(), c.text) << "a move edited";
  }
}

// A letter with its combining marks, a flag and a joined emoji are each one
// character: moved over, stepped into and deleted whole, never split.
TEST(TextArea, ACharacterWithItsMarksIsOneStep) {
  const std::string e_acute = "e\u0301";          // e and a combining acute: two columns
  const std::string flag = "\U0001F1EB\U0001F1F7";  // two regional indicators
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // five columns
  const struct {
    std::string name;
    std::string text;
    TextPosition from;
    // The result tells whether the text changed, and it is checked against the field for the text
    // afterwards.
    std::function<bool(TextArea&)> op;  // nullptr: a move, which changes nothing
    CursorMove move;
    // Since an empty string stands for unchanged text, this table cannot express an edit that
    // removes everything.
    std::string after;  // "": the text unchanged
    TextPosition to;
  } cases[] = {
      {"forward over é", "x" + e_acute + "y", {0, 1}, nullptr, CursorMove::Forward, "", {0, 3}},
      {"back over é", "x" + e_acute + "y", {0, 3}, nullptr, CursorMove::Back, "", {0, 1}},
      {"forward over a flag", flag + "!", {0, 0}, nullptr, CursorMove::Forward, "", {0, 2}},
      {"back over a family", "a" + family, {0, 6}, nullptr, CursorMove::Back, "", {0, 1}},
      {"down into é", "abc\nx" + e_acute, {0, 2}, nullptr, CursorMove::Down, "", {1, 1}},
      {"word end on é", "caf" + e_acute + " x", {0, 0}, nullptr, CursorMove::WordEnd, "", {0, 3}},
      {"delete at é", "x" + e_acute + "y", {0, 1}, [](TextArea& a) { return a.delete_next_char(); },
       CursorMove::Forward, "xy", {0, 1}},
      {"backspace after é", "x" + e_acute + "y", {0, 3}, [](TextArea& a) { return a.delete_char(); },
       CursorMove::Back, "xy", {0, 1}},
      {"backspace after a family", family + "z", {0, 5}, [](TextArea& a) { return a.delete_char(); },
       CursorMove::Back, "z", {0, 0}},
      {"two forward in the line", e_acute + e_acute + "x", {0, 0},
       [](TextArea& a) {
         // Counts whole characters, not columns: two steps over two accented letters go from
         // column 0 to 2 to 4. The lambda returns false because its row expects unchanged text.
         a.move_in_line(true, 2);
         return false;
       },
       CursorMove::Forward, "", {0, 4}},
      {"back past the start stops there", "a" + e_acute, {0, 3},
       [](TextArea& a) {
         // Nine steps are more than the line holds, so the cursor stops at column 0 instead of
         // failing or wrapping.
         a.move_in_line(false, 9);
         return false;
       },
       CursorMove::Back, "", {0, 0}},
      {"forward past the end stops there", e_acute + "\nnext", {0, 0},
       [](TextArea& a) {
         // A line follows, yet the cursor stays at column 2, this line's end. CursorMove::Forward
         // differs here, as it crosses to the start of the next line.
         a.move_in_line(true, 9);
         return false;
       },
       CursorMove::Forward, "", {0, 2}},
  };
  for (const auto& c : cases) {
    TextArea area = area_at(c.text, c.from);
    ASSERT_EQ(area.cursor(), c.from) << c.name;
    if (c.op) {
      // The expected result comes from the row itself: a text given for afterwards means the call
      // must report a change, and an empty one means it must return false.
      EXPECT_EQ(c.op(area), !c.after.empty()) << c.name;
    } else {
      area.move_cursor(c.move);
    }
    EXPECT_EQ(area.text(), c.after.empty() ? c.text : c.after) << c.name;
    EXPECT_EQ(area.cursor(), c.to) << c.name;
  }
  // A column inside a character is its start.
  TextArea area = TextArea::from_text("x" + e_acute);
  // The x is column 0, the e column 1 and its accent column 2, so column 2 lies inside a character
  // and the jump lands on 1.
  area.jump_to(0, 2);
  EXPECT_EQ(area.cursor(), (TextPosition{0, 1}));
  // A masked area shows a mask for each column, and steps by them.
  area.set_mask_char(U'*');
  // This jump has to stay on column 2 now. If it were still pulled back to 1, the step back would
  // end on column 0 and the check below would fail.
  area.jump_to(0, 2);
  area.move_cursor(CursorMove::Back);
  EXPECT_EQ(area.cursor(), (TextPosition{0, 1}));
}

// Row and column are clamped separately, and the column against the row finally chosen. So (99, 3)
// becomes (1, 3), keeping its column because "cdef" is long enough, while (99, 99) becomes (1, 4),
// just after the last character.
TEST(TextArea, JumpIsClamped) {
  TextArea area = TextArea::from_text("ab\ncdef");
  area.jump_to(0, 99);
  EXPECT_EQ(area.cursor(), (TextPosition{0, 2}));
  area.jump_to(99, 3);
  EXPECT_EQ(area.cursor(), (TextPosition{1, 3}));
  area.jump_to(99, 99);
  EXPECT_EQ(area.cursor(), (TextPosition{1, 4}));
}

// One row of the edit table: the area before, one operation, and everything that may be seen to
// change after it.
struct EditCase {
  std::string name;
  std::string text;
  TextPosition cursor;
  std::function<bool(TextArea&)> op;
  std::string after;
  TextPosition cursor_after;
  // The yank text expected afterwards. "(old)" is what run() puts there first, so a row with that
  // value asserts that the operation left the yank text alone.
  std::string yank;
  // What the operation must return. Rows leave it out unless the operation has nothing to do, such
  // as a backspace at the start of the text.
  bool changed = true;
};

// Each row gets a fresh area, so no selection, history or yank text passes from one row to the
// next. The checks are EXPECTs, so one failing row does not hide the later ones.
void run(const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    TextArea area = area_at(c.text, c.cursor);
    // Must come before the operation, so that an overwritten yank text can be told from an
    // untouched one.
    area.set_yank_text("(old)");
    EXPECT_EQ(c.op(area), c.changed) << c.name;
    EXPECT_EQ(area.text(), c.after) << c.name;
    EXPECT_EQ(area.cursor(), c.cursor_after) << c.name;
    EXPECT_EQ(area.yank_text(), c.yank) << c.name;
    // Holds for rows that change nothing too: a cut of an empty selection returns false but still
    // ends the selection.
    EXPECT_FALSE(area.is_selecting()) << c.name;
  }
}

TEST(TextArea, Edits) {
  // Builds an operation that selects from the given anchor to the row's cursor and cuts. With the
  // cursor at (2, 2) and the anchor at (0, 1), "one\ntwo\nthree" loses "ne\ntwo\nth", and the
  // remaining "o" and "ree" join. An anchor after the cursor gives a backward selection.
  const auto select_to = [](TextPosition anchor) {
    return [anchor](TextArea& a) {
      const TextPosition cursor = a.cursor();
      // The selection is anchored where the cursor stands when it starts, so the cursor goes to
      // the anchor first and comes back afterwards.
      a.jump_to(anchor.row, anchor.column);
      a.start_selection();
      a.jump_to(cursor.row, cursor.column);
      return a.cut();
    };
  };
  run({
      {"insert a character", "ac", {0, 1}, [](TextArea& a) { return a.insert_char(U'b'); }, "abc", {0, 2}, "(old)"},
      {"insert after a wide character",
       "日語",
       {0, 1},
       [](TextArea& a) { return a.insert_char(U'本'); },
       "日本語",
       {0, 2},
       "(old)"},
      {"break a line", "abcd", {0, 2}, [](TextArea& a) { return a.insert_newline(); }, "ab\ncd", {1, 0}, "(old)"},
      {"insert lines", "ad", {0, 1}, [](TextArea& a) { return a.insert_str("b\nc"); }, "ab\ncd", {1, 1}, "(old)"},
      {"carriage returns break lines",
       "",
       {0, 0},
       [](TextArea& a) { return a.insert_str("a\r\nb\rc"); },
       "a\nb\nc",
       {2, 1},
       "(old)"},
      {"insert nothing", "a", {0, 1}, [](TextArea& a) { return a.insert_str(""); }, "a", {0, 1}, "(old)", false},
      {"backspace in a line", "日本", {0, 2}, [](TextArea& a) { return a.delete_char(); }, "日", {0, 1}, "(old)"},
      {"backspace at column 0 joins",
       "ab\ncd",
       {1, 0},
       [](TextArea& a) { return a.delete_char(); },
       "abcd",
       {0, 2},
       "(old)"},
      {"backspace at the start does nothing",
       "ab",
       {0, 0},
       [](TextArea& a) { return a.delete_char(); },
       "ab",
       {0, 0},
       "(old)",
       false},
      {"delete at a line's end joins",
       "ab\ncd",
       {0, 2},
       [](TextArea& a) { return a.delete_next_char(); },
       "abcd",
       {0, 2},
       "(old)"},
      {"delete at the end does nothing",
       "ab",
       {0, 2},
       [](TextArea& a) { return a.delete_next_char(); },
       "ab",
       {0, 2},
       "(old)",
       false},
      {"to line end",
       "hello world",
       {0, 5},
       [](TextArea& a) { return a.delete_line_by_end(); },
       "hello",
       {0, 5},
       " world"},
      {"to line end at its end takes the break",
       "ab\ncd",
       {0, 2},
       [](TextArea& a) { return a.delete_line_by_end(); },
       "abcd",
       {0, 2},
       "\n"},
      {"to line end at the text's end",
       "ab",
       {0, 2},
       [](TextArea& a) { return a.delete_line_by_end(); },
       "ab",
       {0, 2},
       "(old)",
       false},
      {"to line start",
       "hello world",
       {0, 6},
       [](TextArea& a) { return a.delete_line_by_head(); },
       "world",
       {0, 0},
       "hello "},
      {"to line start at column 0 takes the break",
       "ab\ncd",
       {1, 0},
       [](TextArea& a) { return a.delete_line_by_head(); },
       "abcd",
       {0, 2},
       "\n"},
      {"word before", "foo bar baz", {0, 11}, [](TextArea& a) { return a.delete_word(); }, "foo bar ", {0, 8}, "baz"},
      {"word before over blanks",
       "foo bar  ",
       {0, 9},
       [](TextArea& a) { return a.delete_word(); },
       "foo ",
       {0, 4},
       "bar  "},
      {"word before stops at punctuation",
       "foo.bar",
       {0, 7},
       [](TextArea& a) { return a.delete_word(); },
       "foo.",
       {0, 4},
       "bar"},
      {"word before at column 0 takes the break",
       "ab\n  cd",
       {1, 0},
       [](TextArea& a) { return a.delete_word(); },
       "ab  cd",
       {0, 2},
       "\n"},
      {"word before stops at the line's start",
       "foo\n  bar",
       {1, 2},
       [](TextArea& a) { return a.delete_word(); },
       "foo\nbar",
       {1, 0},
       "  "},
      {"word after", "foo bar", {0, 0}, [](TextArea& a) { return a.delete_next_word(); }, " bar", {0, 0}, "foo"},
      {"word after with the blanks before it",
       "foo bar",
       {0, 3},
       [](TextArea& a) { return a.delete_next_word(); },
       "foo",
       {0, 3},
       " bar"},
      {"word after, only blanks left",
       "a  ",
       {0, 1},
       [](TextArea& a) { return a.delete_next_word(); },
       "a",
       {0, 1},
       "  "},
      {"word after at a line's end takes the break",
       "ab\ncd",
       {0, 2},
       [](TextArea& a) { return a.delete_next_word(); },
       "abcd",
       {0, 2},
       "\n"},
      {"cut across lines joins them", "one\ntwo\nthree", {2, 2}, select_to({0, 1}), "oree", {0, 1}, "ne\ntwo\nth"},
      {"cut selected backwards", "one\ntwo", {0, 1}, select_to({1, 1}), "owo", {0, 1}, "ne\nt"},
      {"cut of an empty selection", "one", {0, 1}, select_to({0, 1}), "one", {0, 1}, "(old)", false},
      {"cut without a selection", "one", {0, 1}, [](TextArea& a) { return a.cut(); }, "one", {0, 1}, "(old)", false},
      {"paste at the cursor",
       "ac",
       {0, 1},
       [](TextArea& a) {
         // Replaces the "(old)" set by run(), which is why this row expects "X\nY" as its yank
         // text: pasting does not use it up.
         a.set_yank_text("X\nY");
         return a.paste();
       },
       "aX\nYc",
       {1, 1},
       "X\nY"},
      {"paste over a selection",
       "abcd",
       {0, 3},
       [](TextArea& a) {
         a.set_yank_text("X");
         // Selects columns 1 to 3, the "bc", whatever the row's own cursor is. The paste removes
         // it and puts X in its place, leaving the cursor after the X at column 2.
         a.jump_to(0, 1);
         a.start_selection();
         a.jump_to(0, 3);
         return a.paste();
       },
       "aXd",
       {0, 2},
       "X"},
      {"typing replaces a selection",
       "abcd",
       {0, 1},
       [](TextArea& a) {
         // The selection runs from column 1 to the line's end, so "bcd" gives way to Z. The
         // replaced text does not go to the yank text, unlike with a cut.
         a.start_selection();
         a.move_cursor(CursorMove::End);
         return a.insert_char(U'Z');
       },
       "aZ",
       {0, 2},
       "(old)"},
      {"backspace deletes a selection without yanking",
       "abcd",
       {0, 1},
       [](TextArea& a) {
         // Two moves take the cursor from column 1 to 3 and select "bc". The backspace removes
         // just that and not the a before it as well.
         a.start_selection();
         a.move_cursor(CursorMove::Forward);
         a.move_cursor(CursorMove::Forward);
         return a.delete_char();
       },
       "ad",
       {0, 1},
       "(old)"},
      {"jump, then edit",
       "ab\ncd",
       {0, 0},
       [](TextArea& a) {
         a.jump_to(1, 1);
         return a.insert_char(U'x');
       },
       "ab\ncxd",
       {1, 2},
       "(old)"},
  });
}

TEST(TextArea, SelectionIsHalfOpenAndFollowsMoves) {
  TextArea area = TextArea::from_text("one two\nthree");
  area.jump_to(0, 4);
  area.start_selection();
  // Goes to the last letter of "two", column 6, not past it. The range from 4 up to but not
  // including 6 therefore holds "tw".
  area.move_cursor(CursorMove::WordEnd);
  ASSERT_TRUE(area.selection_range());
  EXPECT_EQ(area.selection_range()->first, (TextPosition{0, 4}));
  EXPECT_EQ(area.selection_range()->second, (TextPosition{0, 6}));
  area.copy();  // the cursor's own character is not in it
  EXPECT_EQ(area.yank_text(), "tw");
  EXPECT_FALSE(area.is_selecting());

  // The copy left the cursor at (0, 6). Down stops at column 5, the end of "three", and Head goes
  // to (1, 0), so the selection holds the "o" and the line break.
  area.start_selection();
  area.move_cursor(CursorMove::Down);
  area.move_cursor(CursorMove::Head);
  area.copy();
  EXPECT_EQ(area.yank_text(), "o\n");
  area.move_cursor(CursorMove::End);
  area.start_selection();
  area.move_cursor(CursorMove::Top);
  // The range is put in text order: the anchor is at (1, 5) and the cursor moved up to (0, 5), yet
  // the cursor's position comes first.
  EXPECT_EQ(area.selection_range()->first, (TextPosition{0, 5}));
  area.cancel_selection();
  EXPECT_FALSE(area.selection_range());
}

// Typed characters and line breaks that follow each other form one undo step, and a cursor move
// closes it. Here "ab", the break and "c" are one step and "d" is the second, so two undos empty
// the area.
TEST(TextArea, TypingMergesIntoOneStepUntilAMove) {
  TextArea area;
  for (const char32_t c : std::u32string(U"ab")) area.insert_char(c);
  area.insert_newline();
  area.insert_char(U'c');
  area.move_cursor(CursorMove::Back);
  area.insert_char(U'd');
  EXPECT_EQ(area.text(), "ab\ndc");

  ASSERT_TRUE(area.undo());
  EXPECT_EQ(area.text(), "ab\nc");
  EXPECT_EQ(area.cursor(), (TextPosition{1, 0}));  // where "d" was typed
  ASSERT_TRUE(area.undo());
  EXPECT_EQ(area.text(), "");
  EXPECT_EQ(area.cursor(), (TextPosition{0, 0}));
  EXPECT_FALSE(area.undo());

  ASSERT_TRUE(area.redo());
  EXPECT_EQ(area.text(), "ab\nc");
  EXPECT_EQ(area.cursor(), (TextPosition{1, 1}));
  // Neither the jump nor the new selection drops the step still to be redone. The redo applies at
  // its recorded place, not at (0, 0), and ends the selection.
  area.jump_to(0, 0);
  area.start_selection();
  ASSERT_TRUE(area.redo());
  EXPECT_EQ(area.text(), "ab\ndc");
  EXPECT_EQ(area.cursor(), (TextPosition{1, 1}));  // where that edit left it
  EXPECT_FALSE(area.is_selecting());
  EXPECT_FALSE(area.redo());
}

// Unlike typed characters, deletions do not merge, even when they follow each other directly. The
// text goes from "three" to "thxree", "three" and "tree" before the cut across lines, so four
// undos are needed.
TEST(TextArea, OtherEditsAreStepsOfTheirOwn) {
  TextArea area = TextArea::from_text("one\ntwo\nthree");
  area.jump_to(2, 2);
  area.insert_char(U'x');
  area.delete_char();
  area.delete_char();
  EXPECT_EQ(area.text(), "one\ntwo\ntree");
  area.jump_to(0, 1);
  area.start_selection();
  area.jump_to(2, 1);
  ASSERT_TRUE(area.cut());
  EXPECT_EQ(area.text(), "oree");

  // Newest step first. Each cursor is where it stood before the undone edit, so undoing the cut
  // gives (2, 1), the end of the selection.
  const struct {
    std::string text;
    TextPosition cursor;
  } undone[] = {
      {"one\ntwo\ntree", {2, 1}},
      {"one\ntwo\nthree", {2, 2}},
      {"one\ntwo\nthxree", {2, 3}},
      {"one\ntwo\nthree", {2, 2}},
  };
  for (const auto& u : undone) {
    ASSERT_TRUE(area.undo());
    EXPECT_EQ(area.text(), u.text);
    EXPECT_EQ(area.cursor(), u.cursor);
  }
  EXPECT_FALSE(area.undo());
}

TEST(TextArea, AnEditDropsWhatCouldBeRedone) {
  TextArea area;
  area.insert_char(U'a');
  area.undo();
  // Typing after an undo starts a new course of edits, and the undone "a" can no longer come back.
  area.insert_char(U'b');
  EXPECT_FALSE(area.redo());
  EXPECT_EQ(area.text(), "b");
}

// When the history is full, the oldest steps go and their effect stays in the text. Of 1005 steps
// 1000 can be undone, which leaves the first five letters.
TEST(TextArea, HistoryKeepsItsBound) {
  TextArea area;
  EXPECT_EQ(area.max_histories(), 1000u);
  for (int i = 0; i < 1005; ++i) {
    area.insert_char(U'a');
    area.move_cursor(CursorMove::End);  // ends the step
  }
  int undone = 0;
  while (area.undo()) ++undone;
  EXPECT_EQ(undone, 1000);
  EXPECT_EQ(area.text(), "aaaaa");

  // Three deletions take "aaaaa" to "aa". With room for two steps, just the last two come back,
  // which gives "aaaa".
  area.set_max_histories(2);
  for (int i = 0; i < 3; ++i) {
    area.delete_char();
  }
  EXPECT_TRUE(area.undo());
  EXPECT_TRUE(area.undo());
  EXPECT_FALSE(area.undo());
  EXPECT_EQ(area.text(), "aaaa");

  // A bound of zero records nothing, but edits still take effect.
  area.set_max_histories(0);
  area.insert_char(U'b');
  EXPECT_FALSE(area.undo());
  EXPECT_EQ(area.text(), "aaaab");
}

TEST(TextArea, ClearLeavesOneEmptyLineAndNothingElse) {
  TextArea area = TextArea::from_text("one\ntwo");
  area.jump_to(1, 1);
  area.start_selection();
  area.move_cursor(CursorMove::End);
  // Fills both the yank text and the history, so the checks after clear() would notice if either
  // were kept.
  area.cut();
  area.clear();
  EXPECT_EQ(area.text(), "");
  EXPECT_EQ(area.cursor(), (TextPosition{0, 0}));
  EXPECT_EQ(area.yank_text(), "");
  EXPECT_FALSE(area.undo());
}

// A masked prompt must not keep its password where it outlives the prompt.
TEST(TextArea, AMaskedAreaKeepsNoHistoryAndLeavesTheYankAlone) {
  TextArea area;
  area.set_mask_char(U'*');
  // Setting the yank text directly still works under a mask. It is the copies and deletions of
  // masked text that must leave it as it is.
  area.set_yank_text("earlier");
  for (const char32_t c : std::u32string(U"hunter2")) area.insert_char(c);
  EXPECT_FALSE(area.undo());
  area.move_cursor(CursorMove::Head);
  area.start_selection();
  area.move_cursor(CursorMove::End);
  area.copy();
  EXPECT_EQ(area.yank_text(), "earlier");
  area.start_selection();
  area.move_cursor(CursorMove::Head);
  // The cut still removes the selected text and reports a change; it just doesn't yank.
  EXPECT_TRUE(area.cut());
  EXPECT_EQ(area.text(), "");
  EXPECT_EQ(area.yank_text(), "earlier");
  for (const char32_t c : std::u32string(U"abc def")) area.insert_char(c);
  area.delete_word();
  area.delete_line_by_head();
  EXPECT_EQ(area.yank_text(), "earlier");
  EXPECT_FALSE(area.undo());
}

// The letter is typed before the mask is set and so was recorded as a step. Setting the mask has
// to discard that step, not merely stop recording new ones.
TEST(TextArea, SettingAMaskDropsTheHistory) {
  TextArea area;
  area.insert_char(U'a');
  area.set_mask_char(U'*');
  EXPECT_FALSE(area.undo());
}

TEST(TextArea, APasswordLeavesNoCopyInFreedMemory) {
  // Longer than a short string's inline buffer, so the line grows on the heap.
  constexpr std::u32string_view password = U"correct-horse-battery-staple-42";
  // Created before the area and still alive after the area's block ends, so it also covers memory
  // freed by the destructor. It looks for part of the password, so an incomplete copy that
  // contains this part counts too.
  const test::FreedMemoryWatch watch("battery-staple");
  {
    TextArea area;
    area.set_mask_char(U'*');
    for (const char32_t c : password) area.insert_char(c);
    area.move_cursor(CursorMove::Head);
    area.insert_newline();  // the line moves
    // With the cursor at the start of the second line, this joins the password back onto the empty
    // first line, so its text is moved a second time.
    area.delete_char();
    area.move_cursor(CursorMove::WordForward);
    area.move_cursor(CursorMove::WordEnd);
    area.start_selection();
    area.move_cursor(CursorMove::End);
    area.copy();
    area.jump_to(0, 9);
    area.delete_next_word();
    area.clear();
    // Typed again after the clear, so the area still holds the whole password when it is destroyed
    // at the end of this block.
    for (const char32_t c : password) area.insert_char(c);
  }
  EXPECT_EQ(watch.hits(), 0u);
}

}  // namespace
}  // namespace mw::tui

namespace mw::tui {
namespace {

// Many random edits and moves: the cursor always stays on the text, undoing
// every step gives the first text back and redoing them all the last one.
TEST(TextArea, RandomEditsUndoAndRedoWhole) {
  // The fixed seed repeats the same sequence on each run with the same standard library, so a step
  // number in a failure message can be reproduced.
  std::mt19937 random(49);
  // Gives 0 to n - 1. n must not be zero, as n - 1 would wrap around to the largest value.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::vector<std::string> texts = {"x", "日本", "a\nb", "\n", "  word.", "é\n\nz"};
  const std::string first = "one two\n\nthree, four\n日本語 テスト";
  TextArea area = TextArea::from_text(first);
  for (int i = 0; i < 600; ++i) {
    switch (pick(14)) {
      case 0:
        // The literal has six characters before its terminating null, and the bound keeps the null
        // from being inserted.
        area.insert_char(U"aé日 .\n"[pick(6)]);
        break;
      case 1:
        area.insert_str(texts[pick(texts.size())]);
        break;
      case 2:
        area.delete_char();
        break;
      case 3:
        area.delete_next_char();
        break;
      case 4:
        area.delete_line_by_end();
        break;
      case 5:
        area.delete_line_by_head();
        break;
      case 6:
        area.delete_word();
        break;
      case 7:
        area.delete_next_word();
        break;
      case 8:
        area.start_selection();
        break;
      case 9:
        area.cut();
        break;
      case 10:
        area.paste();
        break;
      case 11:
        area.copy();
        break;
      case 12:
        // The row may be one past the last line and the column up to 11, often beyond the line's
        // end, so clamping is exercised too.
        area.jump_to(pick(area.line_count() + 1), pick(12));
        break;
      default:
        // Reached for 13 alone. The bound is the number of moves named in the motions table, and a
        // new move would need it raised to be picked here.
        area.move_cursor(static_cast<CursorMove>(pick(11)));
        break;
    }
    const TextPosition c = area.cursor();
    ASSERT_LT(c.row, area.line_count()) << "after step " << i;
    const std::string_view line = area.line(c.row);
    // Counts code points by skipping UTF-8 continuation bytes, whose top two bits are 10. "日本" has
    // six bytes, and two of them are counted, which matches how columns are numbered.
    const auto chars = std::count_if(line.begin(), line.end(), [](char b) { return (b & 0xC0) != 0x80; });
    // Equality is allowed because the cursor may stand after the last character.
    ASSERT_LE(c.column, static_cast<std::size_t>(chars)) << "after step " << i;
  }
  const std::string last = area.text();
  int steps = 0;
  while (area.undo()) ++steps;
  // Makes sure the comparison below means something. There are fewer steps than rounds, since
  // moves, copies and edits without effect add none and typing can merge. With 600 rounds the
  // default bound of 1000 is not reached, so the first text can still be restored.
  EXPECT_GT(steps, 100);
  EXPECT_EQ(area.text(), first);
  while (area.redo()) {
  }
  EXPECT_EQ(area.text(), last);
}

}  // namespace
}  // namespace mw::tui
