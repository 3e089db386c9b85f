/*
 * Checks the help screen, the keymap side panel and the editor and vim keymap dialogs in two ways:
 * as content, by reading the lines, counts and areas the views compute, and as pictures, by
 * drawing them at fixed terminal sizes. The picture tests put a name, a width, a height and a draw
 * function in each case and hand the table to expect_goldens. Each test that draws creates a
 * GoldenScene first and keeps it until the test ends. A changed text can therefore fail both kinds
 * of test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tui/support/golden.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/help.hpp"
#include "tui/views/dialog/keymap.hpp"
#include "tui/views/dialog/vim_keymap.hpp"

namespace mw::tui::views::dialog {
namespace {

using tui::testing::ScreenCase;

TEST(HelpScreen, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      {"help_80x30", 80, 30, [](Frame& f) { help::draw(f, Screen::Entry); }},
      // Narrower: lines wrap and what passes the 24 text rows is not shown.
      {"help_60x30", 60, 30, [](Frame& f) { help::draw(f, Screen::Entry); }},
      // Shorter than the dialog: the footer keeps the last inner row.
      {"help_80x12", 80, 12, [](Frame& f) { help::draw(f, Screen::Entry); }},
  };
  tui::testing::expect_goldens(cases);
}

// The help names only settings that exist and promises no more encryption
// than there is: only the notes a user encrypts leave encrypted.
TEST(HelpScreen, NamesRealSettingsAndTellsWhatIsEncrypted) {
  const auto lines = help::lines(Screen::Entry);
  // The projection compares the whole text of a line, so a sentence with a word added before or
  // after it no longer matches.
  const auto has = [&](std::string_view text) {
    return std::ranges::find(lines, text, &help::HelpLine::text) != lines.end();
  };
  EXPECT_TRUE(has("1. Press `/` or go to Settings > General to find files"));
  EXPECT_TRUE(has("Notes you encrypt (Settings > Security) leave your device encrypted."));
  tui::testing::GoldenScene scene;
  // The drawn screen is searched by substring, because borders and padding share the rows with the
  // text. At 60 columns the help lines wrap, and a sentence split over two rows would not be
  // found; 100 columns leave room for the sentences on one row.
  const std::string text = tui::testing::drawn_text(100, 30, [](Frame& f) { help::draw(f, Screen::Entry); });
  EXPECT_NE(text.find("Settings > General to find files"), std::string::npos);
  EXPECT_NE(text.find("Notes you encrypt (Settings > Security) leave your device encrypted."), std::string::npos);
  EXPECT_EQ(text.find("Discovery to find"), std::string::npos);
  EXPECT_EQ(text.find("end-to-end"), std::string::npos);
}

// The help lists the keys of the screen in front: each screen's own, not
// another's.
TEST(HelpScreen, ListsTheKeysOfTheScreenInFront) {
  struct Case {
    Screen screen;
    std::vector<std::string_view> shown;
    std::vector<std::string_view> not_shown;
  };
  // The spaces are part of the check: each description starts 15 characters after its key, as in
  // "Ctrl+A" with 9 spaces or "Ctrl+D/Ctrl+P" with 2. A change to that key column fails here even
  // if the wording stays.
  const Case cases[] = {
      {Screen::Entry,
       {"f              Files", "s or c         Settings", "m              Mirrors", "p              Ping",
        "Ctrl+A         Log in"},
       {"/              Open file discovery", ",              Open settings"}},
      {Screen::Settings, {"l, Enter       Open the section", "q              Close the settings"}, {"Files:"}},
      {Screen::Discovery,
       {"a letter       Types into the search", "Space / Ctrl+A Select one / all", "Ctrl+D/Ctrl+P  Track the folder",
        "Esc            Back to the search; there: close discovery"},
       {"Files:", "q              Close discovery", "d / D"}},
  };
  for (const Case& c : cases) {
    std::string text;
    // The line break keeps the end of one line and the start of the next from forming a match
    // together.
    for (const auto& line : help::lines(c.screen)) text += std::string(line.text) + "\n";
    for (const auto shown : c.shown) EXPECT_NE(text.find(shown), std::string::npos) << shown;
    for (const auto absent : c.not_shown) EXPECT_EQ(text.find(absent), std::string::npos) << absent;
  }
}

// The groups shared by three of the panel goldens. Broken between words, the long description
// takes 29, 30 and 27 columns, which gives its three lines; lengthening it can add a fourth and
// move what follows.
const std::vector<KeymapGroup> kGroups{
    {.title = "Navigation",
     .items = {{"j/k", "Select next or previous"},
               // Three lines at the panel's 31 columns.
               {"Enter", "Open the selected note in the editor, or enter the directory it names and show its notes"},
               // Longer than the 8 columns between the brackets: cut.
               {"Ctrl+Shift+PageDown", "Jump"}}},
    {.title = "Actions", .items = {{"q", "Quit"}}},
};

TEST(KeymapPanel, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      {"keymap_panel", 100, 30, [](Frame& f) { keymap::draw(f, f.area(), kGroups); }},
      {"keymap_panel_no_groups", 100, 30, [](Frame& f) { keymap::draw(f, f.area(), {}); }},
      // More entries than rows: no scrolling, the rest is not shown.
      {"keymap_panel_cut_at_the_bottom", 60, 9, [](Frame& f) { keymap::draw(f, f.area(), kGroups); }},
      {"keymap_panel_narrow_area", 30, 12, [](Frame& f) { keymap::draw(f, f.area(), kGroups); }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(KeymapPanel, TakesTheRightmostColumns) {
  // The panel is 46 columns wide and ends at the right edge: 100 - 46 puts it at column 54. An
  // area of 30 columns is narrower than that, so the panel takes it whole and starts at its left
  // edge.
  EXPECT_EQ(keymap::panel_area({0, 0, 100, 30}), (Rect{54, 0, 46, 30}));
  EXPECT_EQ(keymap::panel_area({0, 0, 30, 5}), (Rect{0, 0, 30, 5}));
}

TEST(EditorKeymap, EveryTableRowIs94Characters) {
  const auto lines = editor_keymap::table_lines();
  // This stops the test on a wrong count, since the checks below index into the table.
  ASSERT_EQ(lines.size(), 32U);
  EXPECT_EQ(lines[0], "");
  // Row 0 is the empty line checked above, so the widths are checked from row 1. A row is a bar,
  // 47 characters, a bar, 44 characters and a bar: 1 + 47 + 1 + 44 + 1 = 94.
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(tui::text::char_count(lines[i]), 94U) << lines[i];
  EXPECT_EQ(lines[2], "|" + std::string(47, '-') + "|" + std::string(44, '-') + "|");
  EXPECT_TRUE(lines[11].starts_with("| `Ctrl+D`, `Delete` ")) << lines[11];
  // The bar between the columns follows the opening bar at 0 and the first cell at 1 to 47. The
  // index counts bytes, so it fits only while the text before it is ASCII.
  EXPECT_EQ(lines[11][48], '|');
  EXPECT_TRUE(lines[11].ends_with("| Delete one character next to cursor        |")) << lines[11];
  EXPECT_NE(lines[3].find("--- Markdown Formatting ---"), std::string::npos);
}

TEST(EditorKeymap, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      {"editor_keymap", 100, 40, [](Frame& f) { editor_keymap::draw(f); }},
      // Smaller than the dialog: the rows wrap and the rest is not shown.
      {"editor_keymap_on_80x30", 80, 30, [](Frame& f) { editor_keymap::draw(f); }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(VimKeymap, LinesPerKind) {
  using vim_keymap::VimKeymapKind;
  // The counts are of content lines alone, without the dialog's own rows. Adding or removing a key
  // in a kind means changing its number here.
  const struct {
    VimKeymapKind kind;
    std::size_t lines;
  } cases[] = {{VimKeymapKind::Normal, 38}, {VimKeymapKind::Numbering, 24},
               {VimKeymapKind::Delete, 16}, {VimKeymapKind::DeleteNumbering, 15},
               {VimKeymapKind::Change, 9},  {VimKeymapKind::ChangeNumbering, 11}};
  tui::testing::GoldenScene scene;
  for (const auto& test : cases) {
    const auto content = vim_keymap::build_keymap_content(test.kind);
    SCOPED_TRACE(std::string(content.title));
    EXPECT_EQ(content.lines.size(), test.lines);
    EXPECT_NE(content.lines.back().width(), 0U) << "no kind ends with an empty line";
    for (const Line& line : content.lines) EXPECT_LE(line.width(), 83U);
  }
  EXPECT_EQ(vim_keymap::kind_of(5), VimKeymapKind::ChangeNumbering);
  // Indexes past the last kind give no kind; they neither wrap round to the first nor stop at the
  // last.
  EXPECT_EQ(vim_keymap::kind_of(6), std::nullopt);
}

TEST(VimKeymap, Goldens) {
  using vim_keymap::VimKeymapKind;
  tui::testing::GoldenScene scene;
  // The heights given below, 16 rows for 9 lines and 45 for 38, both leave 7 rows besides the
  // content. By that sum the 24 lines of Numbering need 31 rows, one more than a 30-row screen
  // has.
  const ScreenCase cases[] = {
      {"vim_keymap_normal", 100, 50, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::Normal); }},
      {"vim_keymap_numbering", 100, 50, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::Numbering); }},
      {"vim_keymap_delete", 100, 50, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::Delete); }},
      {"vim_keymap_delete_numbering", 100, 50, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::DeleteNumbering); }},
      // 90 by 16: 9 lines, 2 empty rows, the footer.
      {"vim_keymap_change", 100, 30, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::Change); }},
      {"vim_keymap_change_numbering", 100, 30, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::ChangeNumbering); }},
      // Lower than its 45 rows: cut to the terminal.
      {"vim_keymap_normal_on_100x30", 100, 30, [](Frame& f) { vim_keymap::draw(f, VimKeymapKind::Normal); }},
  };
  tui::testing::expect_goldens(cases);
}

}  // namespace
}  // namespace mw::tui::views::dialog
