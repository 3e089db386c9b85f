// Widgets drawn into small buffers, compared with the goldens in
// tests/fixtures/tui/ (MW_UPDATE_SNAPSHOTS=1 writes them anew).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/tui/support/snapshot.hpp"
#include "tui/toolkit/block.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/paragraph.hpp"

namespace mw::tui {
namespace {

// Draws widgets into in-memory buffers a few cells wide and checks the result cell by cell or
// through the state they leave behind. Snapshot tests hand a table of named draw functions to one
// runner, which gives each its own buffer and compares it with the golden of the same name. The
// ListState tests draw by hand instead, since what they check is the selection and offset that
// drawing writes back into the caller's state. The remaining checks count wrapped rows and look at
// the frame's cursor and area.
constexpr Color kRed = Color::named(NamedColor::Red);
constexpr Color kBlue = Color::named(NamedColor::Blue);
constexpr Color kGold = Color::rgb(0xEB, 0xD2, 0x55);

// One drawing: the size of the buffer it gets and the code that fills it. The name is also the
// golden's name, so it has to be unique across the tests here, or two drawings would be held
// against one golden.
struct Case {
  const char* name;
  std::uint16_t width;
  std::uint16_t height;
  std::function<void(Frame&)> draw;
};

// Draws and compares the cases in table order. Nothing carries over from one to the next, because
// buffer and frame are made anew inside the loop.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, as the assertion itself sits in a helper shared
    // by the whole table.
    SCOPED_TRACE(c.name);
    Buffer buffer = Buffer::empty({0, 0, c.width, c.height});
    // The frame draws into this buffer rather than into one of its own, which is why the buffer
    // can be compared directly once the draw function returns.
    Frame frame(buffer);
    c.draw(frame);
    testing::expect_snapshot(buffer, c.name);
  }
}

// A block with nothing but borders, so that a difference in those goldens can come from the border
// drawing alone.
Block bordered(Borders b) { return Block().borders(b); }

// Covers full, partial and single borders. Where two sides meet a corner is drawn, and a side that
// is left out must leave its cells blank. The last case has one row for a block that wants a top
// and a bottom, so both borders compete for the same line.
TEST(BlockSnapshot, Borders) {
  run({
      {"block_all_borders", 6, 3, [](Frame& f) { f.render_widget(bordered(Borders::All), f.area()); }},
      {"block_top_and_left", 6, 3,
       [](Frame& f) { f.render_widget(bordered(Borders::Top | Borders::Left), f.area()); }},
      {"block_right_only", 6, 3, [](Frame& f) { f.render_widget(bordered(Borders::Right), f.area()); }},
      {"block_bottom_and_right", 6, 3,
       [](Frame& f) { f.render_widget(bordered(Borders::Bottom | Borders::Right), f.area()); }},
      {"block_border_style_over_block_style", 6, 3,
       [](Frame& f) {
         // The border style names a foreground and no background. The golden therefore shows two
         // things at once: gold replaces the block's red on the border, and what becomes of the
         // block's blue background beneath it.
         f.render_widget(Block().borders(Borders::All).style(fg(kRed).patch(bg(kBlue))).border_style(fg(kGold)),
                         f.area());
       }},
      {"block_one_row", 5, 1, [](Frame& f) { f.render_widget(bordered(Borders::All), f.area()); }},
  });
}

TEST(BlockSnapshot, Titles) {
  run({
      {"titles_aligned_on_both_rows", 20, 3,
       [](Frame& f) {
         // The three top titles take 6, 5 and 3 columns, 14 of the 18 between the corners, so they
         // fit without touching the rules for cutting. The bottom title brings its own red while
         // title_style adds bold, which shows how the two styles combine.
         f.render_widget(Block()
                             .borders(Borders::All)
                             .title_top(Line(" Left "))
                             .title_top(Line(" Mid ").aligned(Alignment::Center))
                             .title_top(Line(" R ").aligned(Alignment::Right))
                             .title_bottom(Line(" Esc ", fg(kRed)).aligned(Alignment::Center))
                             .title_style(add(Modifier::Bold)),
                         f.area());
       }},
      {"titles_several_in_a_row", 20, 3,
       [](Frame& f) {
         // Two titles share the left side and two the right. The golden fixes the order within a
         // side and the gap between neighbours, which matters most on the right, where the run has
         // to be laid out from its total width.
         f.render_widget(Block()
                             .borders(Borders::All)
                             .title_top("one")
                             .title_top("two")
                             .title_top(Line("a").aligned(Alignment::Right))
                             .title_top(Line("b").aligned(Alignment::Right)),
                         f.area());
       }},
      {"titles_collision_right_wins", 12, 3,
       [](Frame& f) {
         // Ten columns lie between the corners, and the left title alone wants 14. With 6 more for
         // the centre and 5 for the right the three must overlap, and the right one is expected to
         // stay whole.
         f.render_widget(Block()
                             .borders(Borders::All)
                             .title_top("left-left-left")
                             .title_top(Line("centre").aligned(Alignment::Center))
                             .title_top(Line("RIGHT").aligned(Alignment::Right)),
                         f.area());
       }},
      {"titles_borderless_row", 12, 4,
       [](Frame& f) {
         // There are no borders here, but both titles still need a row. Of the four rows that
         // leaves two for three lines of text, so the golden shows whether inner() keeps the text
         // off the title rows.
         const Block block = Block().title_top("[Browser]").title_bottom(Line("hints").aligned(Alignment::Right));
         f.render_widget(block, f.area());
         // The text goes into the area the block itself reports, so drawing and inner() have to
         // agree about which rows are taken.
         f.render_widget(Paragraph(Text{"inner 1", "inner 2", "inner 3"}), block.inner(f.area()));
       }},
      {"titles_wide_symbol_cut", 7, 3,
       [](Frame& f) { f.render_widget(Block().borders(Borders::All).title_top("ab漢字x"), f.area()); }},
      // A wide symbol that would end under the ellipsis leaves a blank.
      {"titles_wide_symbol_before_the_ellipsis", 6, 3,
       [](Frame& f) { f.render_widget(Block().borders(Borders::All).title_top("ab漢字x"), f.area()); }},
      // Too wide for the row: cut, "…" in the last column in the look of
      // the text before it; centred runs start at the row's start.
      {"titles_cut_with_ellipsis", 16, 3,
       [](Frame& f) {
         // Both titles are wider than the 14 columns between the corners: the top one has 22, the
         // bottom one 7 + 7 + 5 + 7 = 26. At the bottom 13 columns of text remain, the whole of "
         // Enter " and six columns of "Apply  ", so the ellipsis follows a gold span and is gold,
         // not red.
         f.render_widget(Block()
                             .borders(Borders::All)
                             .title_top(Line(" A long centred title ").aligned(Alignment::Center))
                             .title_bottom(Line({Span(" Enter ", fg(kRed)), Span("Apply  ", fg(kGold)),
                                                 Span(" Esc ", fg(kRed)), Span("Cancel ", fg(kGold))})
                                               .aligned(Alignment::Center)),
                         f.area());
       }},
      {"titles_run_cut_with_ellipsis", 12, 3,
       [](Frame& f) {
         // Either title would fit in the 10 columns on its own, but together they need at least 5
         // + 6 = 11. The run is therefore cut as a whole, not title by title.
         f.render_widget(Block().borders(Borders::All).title_top("first").title_top("second"), f.area());
       }},
      {"titles_right_cut_with_ellipsis", 9, 2,
       [](Frame& f) {
         // Thirteen columns of text for a row of nine, without borders, so the title has the full
         // width. It shows which end of a right-aligned title is given up.
         f.render_widget(Block().title_top(Line("right aligned").aligned(Alignment::Right)), f.area());
       }},
      // Exactly as wide as the row: nothing is cut.
      {"titles_exact_fit", 8, 3,
       [](Frame& f) { f.render_widget(Block().borders(Borders::All).title_top("123456"), f.area()); }},
  });
}

TEST(BlockSnapshot, Padding) {
  run({
      {"block_padding_modal", 16, 7,
       [](Frame& f) {
         // Borders take two rows and two columns, and the padding takes more on every side. Of the
         // seven rows three are left, just enough for the three lines of text drawn below.
         const Block block = Block()
                                 .borders(Borders::All)
                                 .padding({2, 2, 1, 1})
                                 .style(fg(kGold).patch(bg(kBlue)))
                                 .title_top(Line(" Alert ").aligned(Alignment::Center));
         // Clear has to come first. Drawn after the block, it would wipe the block's cells again.
         f.render_widget(Clear{}, f.area());
         f.render_widget(block, f.area());
         // The row of x is 16 wide, as wide as the whole area. If inner() left out the border or
         // the padding, the x would run over them and show in the golden.
         f.render_widget(Paragraph(Text::raw("xxxxxxxxxxxxxxxx\nyy\nzz")), block.inner(f.area()));
       }},
      {"block_padding_without_borders", 8, 4,
       [](Frame& f) {
         // Padding on two sides and no border. The text drawn into it has four lines, the first
         // ten letters long, so it would fill the whole 8 by 4 area, and the cells that stay blank
         // are the padding's.
         const Block block = Block().padding({1, 0, 0, 1});
         f.render_widget(block, f.area());
         f.render_widget(Paragraph(Text::raw("abcdefghij\nk\nl\nm")), block.inner(f.area()));
       }},
  });
}

// The two blanks between "fox" and "jumps" are deliberate: wrapping at 12 breaks there, so
// trimming and keeping blanks give different rows.
const char* const kProse = "The quick brown fox  jumps over the lazy dog again and again";

TEST(ParagraphSnapshot, WrapAndScroll) {
  run({
      {"paragraph_no_wrap_cuts", 12, 3,
       [](Frame& f) { f.render_widget(Paragraph(Text::raw("a line longer than the area\nshort")), f.area()); }},
      {"paragraph_wrap_trim", 12, 6, [](Frame& f) { f.render_widget(Paragraph(Text::raw(kProse)).wrap({true}), f.area()); }},
      {"paragraph_wrap_keep_blanks", 12, 6,
       [](Frame& f) { f.render_widget(Paragraph(Text::raw(kProse)).wrap({false}), f.area()); }},
      {"paragraph_wrap_scrolled_rows", 12, 3,
       [](Frame& f) { f.render_widget(Paragraph(Text::raw(kProse)).wrap({true}).scroll(2, 0), f.area()); }},
      {"paragraph_scrolled_columns", 8, 3,
       [](Frame& f) {
         // Column 3 falls inside the second wide symbol of the middle line, which covers columns 2
         // and 3. The scroll thus starts on half a symbol, and the golden fixes what stands in its
         // place.
         f.render_widget(Paragraph(Text::raw("0123456789abc\n漢字漢字漢字\nxy")).scroll(0, 3), f.area());
       }},
      {"paragraph_alignment_per_line", 12, 4,
       [](Frame& f) {
         // Two lines carry an alignment of their own and two take the paragraph's. "odd" leaves 12
         // - 3 = 9 blanks, which cannot be halved, so the golden also fixes the side that gets the
         // extra one.
         Line right("right");
         // aligned() changes the line it is called on, so the result need not be kept.
         right.aligned(Alignment::Right);
         Line left("left");
         left.aligned(Alignment::Left);
         f.render_widget(Paragraph(Text{Line("centred"), right, left, Line("odd")}).alignment(Alignment::Center),
                         f.area());
       }},
      {"paragraph_styles_nest", 14, 2,
       [](Frame& f) {
         // Styles are set at four levels: gold on the paragraph, dim on the text, blue on the
         // first line, bold and red on spans. An inner level adds to the outer ones, and the last
         // span goes the other way by removing the dim that comes from the text.
         Text text{Line({Span("bold ", add(Modifier::Bold)), Span("red", fg(kRed))}, bg(kBlue)),
                   Line({Span("plain "), Span("not dim", remove(Modifier::Dim))})};
         text.style = add(Modifier::Dim);
         f.render_widget(Paragraph(text).style(fg(kGold)), f.area());
       }},
      {"paragraph_in_block_wrapped", 14, 6,
       [](Frame& f) {
         // The borders leave 12 columns and 4 rows. The prose needs 6 rows at that width, so the
         // last two are cut off, and wrapping must use the inner width rather than 14.
         f.render_widget(
             Paragraph(Text::raw(kProse)).block(Block().borders(Borders::All).title_top("Note")).wrap({true}),
             f.area());
       }},
  });
}

TEST(ParagraphSnapshot, LineCountFollowsTheWrap) {
  // At 12 columns the trimmed rows are "The quick", "brown fox", "jumps over", "the lazy dog",
  // "again and" and "again". The fourth is exactly 12 wide, so a wrap that broke one column too
  // early would give a different count.
  const Paragraph p = Paragraph(Text::raw(kProse)).wrap({true});
  EXPECT_EQ(p.line_count(12), 6u);
  // Without wrapping the width plays no part, and the text has no line break, so it counts as one
  // row however long it is.
  EXPECT_EQ(Paragraph(Text::raw(kProse)).line_count(12), 1u);
}

TEST(TextSnapshot, WideAndControlCharactersAtTheEdge) {
  run({
      {"wide_at_the_right_edge", 7, 3,
       [](Frame& f) {
         // The first row is exactly 7 columns: 1 + 1 + 2 + 2 + 1. The second wants 8, so its last
         // symbol would have half a cell pair to stand on. In the third the combining marks take
         // no column, which puts the wide symbol at column 2 and the x at column 4.
         f.render_widget(Paragraph(Text::raw("ab漢字c\n🦀🦀🦀🦀\na\u0301e\u0308漢x")), f.area());
       }},
      {"wide_half_overwritten", 6, 2,
       [](Frame& f) {
         f.buffer().set_string(0, 0, "漢字漢", fg(kRed));
         // Column 1 is the second half of the first wide symbol. Its first half cannot stay as it
         // is, since half a symbol cannot be shown.
         f.buffer().set_string(1, 0, "x", {});
         f.buffer().set_string(0, 1, "漢字漢", fg(kRed));
         // Written at columns 3 and 4, this symbol covers the second half of the one at 2 and the
         // first half of the one at 4, so both neighbours lose a half.
         f.buffer().set_string(3, 1, "字", fg(kBlue));
       }},
      {"control_characters_neutralised", 16, 3,
       [](Frame& f) {
         // The first line holds an OSC 52 sequence, with which programs set a terminal's
         // clipboard. The last has a C1 control in its UTF-8 form, a DEL and a byte that never
         // occurs in UTF-8. The literal is split before "1m" because a hex escape swallows the hex
         // digits after it, and 1 is one.
         f.render_widget(Paragraph(Text{Line("a\x1b]52;c;SGk=\x07z"), Line("tab\there\r\n"),
                                        Line("\xc2\x9b" "1m\x7f\xff!")}),
                         f.area());
       }},
  });
}

// Five items of one row each, so an index in these tests is also a row count: the last item is 4,
// and the smallest offset that shows it in three rows is 2.
std::vector<ListItem> fruits() { return {"apple", "banana", "cherry", "damson", "elder"}; }

List highlighted(std::vector<ListItem> items) {
  return List(std::move(items)).highlight_symbol("> ").highlight_style(bg(kBlue).patch(add(Modifier::Bold)));
}

TEST(ListSnapshot, Selection) {
  run({
      {"list_selected", 10, 4,
       [](Frame& f) {
         ListState state;
         state.select(1);
         f.render_stateful_widget(highlighted(fruits()), f.area(), state);
       }},
      {"list_unselected_keeps_the_symbol_column", 10, 3,
       [](Frame& f) {
         // A fresh state has no selection. The two columns of the symbol stay reserved, so the
         // texts do not shift sideways once an item is selected.
         ListState state;
         f.render_stateful_widget(highlighted(fruits()), f.area(), state);
       }},
      {"list_scrolled_to_the_selection", 10, 3,
       [](Frame& f) {
         ListState state;
         state.select(4);
         f.render_stateful_widget(highlighted(fruits()), f.area(), state);
       }},
      {"list_multi_line_items", 12, 5,
       [](Frame& f) {
         // The items are 2, 3 and 1 rows high. The first two fill the five rows, so the selected
         // item is shown whole and "three" has no room. The left border costs a column but no row.
         ListState state;
         state.select(1);
         std::vector<ListItem> items{ListItem(Text{"one", "  more"}), ListItem(Text{"two", "  more", "  again"}),
                                     ListItem("three", fg(kRed))};
         f.render_stateful_widget(
             highlighted(std::move(items)).block(Block().borders(Borders::Left)), f.area(), state);
       }},
  });
}

// Drawing corrects the state it is given, so a caller may set an index without knowing how many
// items there are. One buffer serves the whole test and is reset before a drawing that goes into a
// golden, or cells of the last one could show through.
TEST(ListState, DrawingClampsAndScrolls) {
  Buffer buffer = Buffer::empty({0, 0, 10, 3});
  Frame frame(buffer);

  ListState past_the_end;
  past_the_end.select(99);
  frame.render_stateful_widget(highlighted(fruits()), frame.area(), past_the_end);
  // 99 is clamped to the last index, 4. In three rows that item is visible from offset 4 - 3 + 1 =
  // 2.
  EXPECT_EQ(past_the_end, (ListState{4, 2}));
  testing::expect_snapshot(buffer, "list_selection_past_the_end");

  ListState empty;
  empty.select(3);
  empty.offset = 2;
  buffer.reset();
  frame.render_stateful_widget(highlighted({}).block(Block().borders(Borders::All).title_top("Empty")), frame.area(),
                               empty);
  // With no items there is no index to clamp to, so the selection is dropped and the offset goes
  // back to 0.
  EXPECT_EQ(empty, (ListState{std::nullopt, 0}));
  testing::expect_snapshot(buffer, "list_empty");

  // An offset that already shows the selection stays; one past it moves
  // back to it.
  ListState in_view{3, 2};
  // Offset 2 shows items 2 to 4 and the selection is 3, so nothing needs to scroll.
  frame.render_stateful_widget(highlighted(fruits()), frame.area(), in_view);
  EXPECT_EQ(in_view, (ListState{3, 2}));
  ListState above{1, 3};
  buffer.reset();
  frame.render_stateful_widget(highlighted(fruits()), frame.area(), above);
  EXPECT_EQ(above, (ListState{1, 1}));
  testing::expect_snapshot(buffer, "list_offset_moves_back_to_the_selection");

  // Without a selection the offset is kept, within the items.
  ListState offset_only{std::nullopt, 9};
  frame.render_stateful_widget(highlighted(fruits()), frame.area(), offset_only);
  // The offset is limited to the last index, 4, and not to the 2 that would fill all three rows.
  EXPECT_EQ(offset_only, (ListState{std::nullopt, 4}));
}

// Moves the selection without drawing. The state does not know the length of the list, so the
// upper end is settled when it is drawn.
TEST(ListState, NextAndPrevious) {
  ListState s;
  s.select_next();
  EXPECT_EQ(s.selected, 0u);
  s.select_next();
  EXPECT_EQ(s.selected, 1u);
  s.select_previous();
  s.select_previous();
  EXPECT_EQ(s.selected, 0u);  // never below the first

  ListState none;
  none.select_previous();
  EXPECT_EQ(none.selected, SIZE_MAX);  // the largest index: the last item once drawn
  none.select_next();
  EXPECT_EQ(none.selected, SIZE_MAX);  // saturates

  ListState scrolled{4, 3};
  scrolled.select(std::nullopt);
  // Dropping the selection also takes the offset back to 0, while choosing another item, as below,
  // keeps it even where it lies past the new selection. The next drawing sorts that out.
  EXPECT_EQ(scrolled, (ListState{std::nullopt, 0}));
  scrolled = {4, 3};
  scrolled.select(2);
  EXPECT_EQ(scrolled, (ListState{2, 3}));

  // Previous from nothing then drawn lands on the last item.
  Buffer buffer = Buffer::empty({0, 0, 10, 2});
  Frame frame(buffer);
  ListState last;
  last.select_previous();
  frame.render_stateful_widget(highlighted(fruits()), frame.area(), last);
  // The huge index is clamped to 4, and two rows put the offset at 4 - 2 + 1 = 3.
  EXPECT_EQ(last, (ListState{4, 3}));
}

TEST(LayoutSnapshot, Splits) {
  run({
      {"layout_fill_length_fill", 9, 7,
       [](Frame& f) {
         // The fixed 3 rows are taken first, and the other 4 are shared by two fills of equal
         // weight, 2 above and 2 below.
         const auto rows = split(f.area(), Direction::Vertical,
                                 {Constraint::fill(1), Constraint::length(3), Constraint::fill(1)});
         // Splitting the middle row again, 5 of 9 columns, leaves 2 on either side, which centres
         // the box both ways.
         const auto middle = split(rows[1], Direction::Horizontal,
                                   {Constraint::fill(1), Constraint::length(5), Constraint::fill(1)});
         f.render_widget(Block().borders(Borders::All), middle[1]);
       }},
      {"layout_four_two_two_in_six", 10, 6,
       [](Frame& f) {
         // The lengths add up to 8 in an area of 6, so the constraints cannot all be met. The
         // background colours mark how far each part reaches, and "past" is one line more than the
         // first part may show.
         const auto rows = split(f.area(), Direction::Vertical,
                                 {Constraint::length(4), Constraint::length(2), Constraint::length(2)});
         f.render_widget(Paragraph(Text{"first", "1", "2", "3", "past"}).style(bg(kRed)), rows[0]);
         f.render_widget(Paragraph(Text{"second", "b"}).style(bg(kBlue)), rows[1]);
         f.render_widget(Paragraph(Text{"third"}).style(bg(kGold)), rows[2]);
       }},
  });
}

// The frame only stores the cursor position for its caller: nothing is set until asked for, and
// {3, 1} is the last cell of the 4 by 2 area. The text drawn afterwards is cut at four columns,
// and the untouched row reads as blanks, not as an empty string.
TEST(Frame, RemembersTheCursorItWasAskedFor) {
  Buffer buffer = Buffer::empty({0, 0, 4, 2});
  Frame frame(buffer);
  EXPECT_EQ(frame.cursor_position(), std::nullopt);
  frame.set_cursor_position({3, 1});
  EXPECT_EQ(frame.cursor_position(), (Position{3, 1}));
  EXPECT_EQ(frame.area(), (Rect{0, 0, 4, 2}));
  frame.render_widget(Paragraph(Text{"abcdef"}), frame.area());
  EXPECT_EQ(testing::characters(buffer), (std::vector<std::string>{"abcd", "    "}));
}

}  // namespace
}  // namespace mw::tui
