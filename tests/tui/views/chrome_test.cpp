/*
 * Checks the parts that the dialogs share, such as centring, masking, frame, key hints and
 * selection list, and also the golden helpers that the other view tests rely on. The helper tests
 * compare golden text written out here, so a mistake in the format shows up without a stored file.
 * Tests that draw hold a GoldenScene, under which colours are reported by slot name.
 */
#include "tui/views/dialog/chrome.hpp"

#include <gtest/gtest.h>

#include <set>

#include "tests/tui/support/golden.hpp"

namespace mw::tui::views::dialog::chrome {
namespace {

using theme::Slot;
using tui::testing::GoldenScene;

struct Screen {
  explicit Screen(std::uint16_t width, std::uint16_t height)
      : buffer(Buffer::empty({0, 0, width, height})), frame(buffer) {}
  // The order of the two members matters: members are initialised in the order they are declared,
  // and the frame is built on the buffer.
  Buffer buffer;
  Frame frame;
};

TEST(GoldenRunner, ProbePaletteColoursAllDiffer) {
  const theme::Palette& probe = tui::testing::probe_palette();
  // Equal colours collapse into one element of the set, so the size reaches slot_count just when
  // no two slots share a colour. Goldens need this to name the slot behind a colour.
  std::set<std::tuple<int, int, int>> seen;
  for (std::size_t i = 0; i < theme::slot_count; ++i) {
    const Color c = probe.at(i);
    seen.insert({c.red(), c.green(), c.blue()});
  }
  EXPECT_EQ(seen.size(), theme::slot_count);
}

TEST(GoldenRunner, HeaderRowsAndLegendNameSlots) {
  GoldenScene scene;
  Screen screen(6, 2);
  screen.buffer.set_string(0, 0, "ab", on(Slot::accent, Slot::bg_surface).patch(add(Modifier::Bold)));
  screen.frame.set_cursor_position({3, 1});
  // The sign at the end of each row makes trailing blanks visible. In the styles part a letter
  // stands for each distinct style and a dot for the default one, and the legend then spells the
  // letter out.
  EXPECT_EQ(tui::testing::golden(screen.frame),
            "size 6x2, cursor 3,1\n"
            "ab    ¶\n"
            "      ¶\n"
            "-- styles\n"
            "aa....\n"
            "......\n"
            "-- legend\n"
            "a: fg accent, bg bg_surface, bold\n");
}

TEST(GoldenRunner, FirstDifferenceNamesTheCell) {
  GoldenScene scene;
  Screen a(6, 2);
  Screen b(6, 2);
  // The column counts cells, not bytes: "é" takes two bytes, yet the third character is reported
  // as column 2.
  a.buffer.set_string(0, 1, "é-x", {});
  b.buffer.set_string(0, 1, "é-y", {});
  EXPECT_EQ(tui::testing::first_difference(tui::testing::golden(a.frame), tui::testing::golden(b.frame)),
            "row 1, column 2 of the text");
  Screen c(6, 2);
  c.buffer.set_string(0, 1, "é-x", fg(Slot::accent));
  EXPECT_EQ(tui::testing::first_difference(tui::testing::golden(a.frame), tui::testing::golden(c.frame)),
            "row 1, column 0 of the styles");
  Screen d(6, 2);
  // Both drawings have the same text and the same pattern of letters, as each uses one style. The
  // difference is therefore found in the legend and not in the styles part.
  d.buffer.set_string(0, 1, "é-x", fg(Slot::accent_bright));
  EXPECT_EQ(tui::testing::first_difference(tui::testing::golden(c.frame), tui::testing::golden(d.frame)),
            "in the legend: expected \"a: fg accent, bg default\", drawn \"a: fg accent_bright, bg default\"");
  // Now `c` and `d` differ in the cursor as well as the legend, and the header is reported because
  // it comes first.
  d.frame.set_cursor_position({0, 0});
  EXPECT_EQ(tui::testing::first_difference(tui::testing::golden(c.frame), tui::testing::golden(d.frame)).substr(0, 13),
            "in the header");
  EXPECT_EQ(tui::testing::first_difference(tui::testing::golden(a.frame), tui::testing::golden(a.frame)), "");
}

TEST(Chrome, CenteredIsClampedToTheArea) {
  const Rect area{0, 0, 40, 10};
  // A dialog larger than the area gets the area itself, not a rectangle that sticks out of it.
  EXPECT_EQ(chrome::centered(area, 60, 12), area);
  EXPECT_EQ(chrome::centered(area, 20, 4), (Rect{10, 3, 20, 4}));
  // Odd remainders round down and the area's own origin is added: 5 + (41 - 20) / 2 = 15 and 1 +
  // (9 - 4) / 2 = 3.
  EXPECT_EQ(chrome::centered(Rect{5, 1, 41, 9}, 20, 4), (Rect{15, 3, 20, 4}));
}

TEST(Chrome, MaskedShowsOneStarPerCharacter) {
  EXPECT_EQ(masked(""), "");
  EXPECT_EQ(masked("héllo"), "*****");
  // One star per character, whatever its width or bytes: the emoji takes four bytes in UTF-8.
  EXPECT_EQ(masked("🔓a"), "**");
}

TEST(Chrome, DialogFrame) {
  GoldenScene scene;
  Screen screen(30, 8);
  // A 24 x 6 dialog centred in 30 x 8 starts at column 3, row 1. This row lies above it, so the
  // golden also fixes what becomes of the content outside the dialog.
  screen.buffer.set_string(0, 0, std::string(30, 'x'), fg(Slot::danger));
  const Rect inner = draw_frame(screen.frame, screen.frame.area(),
                                {.title = "Alert",
                                 .width = 24,
                                 .height = 6,
                                 .hints = key_hints({{"Esc", "Close"}, {"Enter", "OK"}}),
                                 .border_style = fg(Slot::text_tertiary)});
  // The border and margin take 3 columns and 2 rows on each side: 3 + 3 = 6 and 1 + 2 = 3 for the
  // origin, 24 - 6 = 18 and 6 - 4 = 2 for the size.
  EXPECT_EQ(inner, (Rect{6, 3, 18, 2}));
  tui::testing::expect_golden(screen.frame, "chrome_dialog_frame");
}

// Hints wider than the bottom border wrap between two hints: every key
// shows, the last row on the border, the others just inside it.
TEST(Chrome, HintsTooWideForTheBorderWrapAndKeepEveryKey) {
  GoldenScene scene;
  Rect inner;
  const std::string text = tui::testing::drawn_text(40, 10, [&](Frame& frame) {
    inner = draw_frame(frame, frame.area(),
                       {.title = "Tags",
                        .width = 30,
                        .height = 8,
                        .hints = key_hints({{"n", "New"},
                                            {"j/k", "Navigate"},
                                            {"e", "Edit"},
                                            {"d", "Delete"},
                                            {"Enter", "Toggle"},
                                            {"Esc", "Close"}})});
  });
  for (const char* shown : {"n New", "j/k Navigate", "e Edit", "d Delete", "Enter Toggle", "Esc Close"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  }
  // An ellipsis would mean that a hint was cut instead of wrapped.
  EXPECT_EQ(text.find("\u2026"), std::string::npos) << text;
  // The 8-row dialog starts at row 1, so its bottom border is row 8. An end of at most 7 leaves
  // row 7 free for hints.
  EXPECT_LE(inner.y + inner.height, 7) << "the body ends above the hints drawn inside";
}

TEST(Chrome, KeyHintLabelsInTheirSlot) {
  const Line hints = key_hints({{"q", "Quit"}}, Slot::fg_secondary);
  // A hint is two spans, the key with a space on both sides and the label with one after it. The
  // count is asserted first because the spans are indexed below.
  ASSERT_EQ(hints.spans.size(), 2U);
  EXPECT_EQ(hints.spans[0].content, " q ");
  EXPECT_EQ(hints.spans[0].style, fg(Slot::accent));
  EXPECT_EQ(hints.spans[1].content, "Quit ");
  EXPECT_EQ(hints.spans[1].style, fg(Slot::fg_secondary));
}

TEST(Chrome, SelectListFocusedQuietAndEmpty) {
  GoldenScene scene;
  Screen screen(12, 7);
  ListState focused{.selected = 1};
  draw_select_list(screen.frame, {0, 0, 12, 2}, {.items = {"one", "two"}}, focused);
  ListState quiet{.selected = 0};
  // The second list has lost the focus, so its selected row is drawn in the quiet style it passes
  // in.
  draw_select_list(
      screen.frame, {0, 3, 12, 2},
      {.items = {"one", "two"}, .focused = false, .quiet = on(Slot::fg_primary, Slot::bg_selection_inactive)}, quiet);
  const ListState none{.selected = 0};
  // The state passed in is constant and selects row 0, but an empty list has no such row: the
  // returned state has no selection.
  EXPECT_EQ(draw_select_list(screen.frame, {0, 6, 12, 1}, {.items = {}, .empty_text = "Nothing yet"}, none).selected,
            std::nullopt);
  tui::testing::expect_golden(screen.frame, "chrome_select_list");
}

}  // namespace
}  // namespace mw::tui::views::dialog::chrome
