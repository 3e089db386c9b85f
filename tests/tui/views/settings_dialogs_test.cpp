/*
 * Checks the dialogs for encryption, excluded entries, missing files and broken frontmatter. Small
 * builders fill each dialog's context, and the tests draw it either directly with the dialog's own
 * draw or through draw_dialogs, which picks the dialog from the Context. The results are compared
 * as goldens, measured in the buffer, or searched as text. Sizes and cursor places are for a 100
 * by 30 screen unless a case gives its own.
 */
#include <gtest/gtest.h>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/dispatcher.hpp"
#include "tui/views/dialog/encryption.hpp"
#include "tui/views/dialog/exclusion.hpp"
#include "tui/views/dialog/file_problems.hpp"

namespace mw::tui::views::dialog {
namespace {

using tui::testing::ScreenCase;

// The step picks the page: the goldens below use 0 for the status, 1 to unlock, 2 to create a key
// and 3 for a new key's password. Without typed text the prompt stays unset, a state the dialog
// must also be able to draw.
Context encryption_context(std::uint8_t step, std::optional<std::string_view> typed) {
  Context c;
  c.encryption_dialog_open = true;
  c.encryption_step = step;
  if (typed) {
    // The prompt holds the real text and the star as its mask, so hiding the text is left to the
    // drawing.
    c.prompt = ContextPrompt::with_mask({}, Action::none(), std::nullopt, U'*', false);
    c.prompt->text_area().insert_str(*typed);
  }
  return c;
}

// Entries are numbered from 1 while the list counts from 0, so index 11 is "entry-12". An empty
// list keeps no selection, since there is no row 0 to point at.
ExclusionDialogContext exclusions(std::size_t count, ExclusionKind kind = ExclusionKind::Directories) {
  ExclusionDialogContext d;
  d.kind = kind;
  for (std::size_t i = 0; i < count; ++i) d.patterns.push_back("entry-" + std::to_string(i + 1));
  if (count > 0) d.list.select(0);
  return d;
}

// The first entry is selected only if there is one, as for the exclusions.
OrphanedPathsDialogContext orphans(std::size_t count) {
  OrphanedPathsDialogContext d;
  for (std::size_t i = 0; i < count; ++i) {
    d.entries.push_back({.path = "/home/ada/notes/gone-" + std::to_string(i + 1) + ".md",
                         .config_file = "/home/ada/notes/marblewick.toml"});
  }
  if (count > 0) d.list.select(0);
  return d;
}

TEST(SettingsDialogs, Goldens) {
  tui::testing::GoldenScene scene;
  // Each lambda captures nothing and builds its context when it is called, so no case can leave
  // its state to the next.
  const ScreenCase cases[] = {
      {"encryption_status", 100, 30, [](Frame& f) { encryption::draw(f, f.area(), encryption_context(0, "secret")); }},
      // Five characters, one of them two bytes: five stars.
      {"encryption_unlock_five_stars", 100, 30,
       [](Frame& f) { encryption::draw(f, f.area(), encryption_context(1, "p\u00e4ss!")); }},
      {"encryption_unlock_no_prompt", 100, 30,
       [](Frame& f) { encryption::draw(f, f.area(), encryption_context(1, std::nullopt)); }},
      // A new key's first password: nothing is encrypted yet.
      {"encryption_new_key_password", 100, 30,
       [](Frame& f) { encryption::draw(f, f.area(), encryption_context(3, "correct")); }},
      {"encryption_create_key", 100, 30,
       [](Frame& f) { encryption::draw(f, f.area(), encryption_context(2, "correct horse battery")); }},
      {"encryption_on_40x10", 40, 10,
       [](Frame& f) { encryption::draw(f, f.area(), encryption_context(2, "correct horse")); }},
      {"exclusion_empty", 100, 30,
       [](Frame& f) {
         auto d = exclusions(0);
         exclusion::draw(f, f.area(), d);
       }},
      {"exclusion_three_extensions", 100, 30,
       [](Frame& f) {
         auto d = exclusions(3, ExclusionKind::Extensions);
         d.list.select(2);
         exclusion::draw(f, f.area(), d);
       }},
      {"exclusion_eight_patterns_one_long", 100, 30,
       [](Frame& f) {
         auto d = exclusions(8, ExclusionKind::Patterns);
         // A single long entry among short ones shows how a pattern of 49 characters is drawn
         // beside its neighbours.
         d.patterns[1] = std::string(49, 'x');
         exclusion::draw(f, f.area(), d);
       }},
      {"exclusion_twelve_scrolled", 100, 30,
       [](Frame& f) {
         auto d = exclusions(12);
         // Selects the last of twelve. The dialog stops growing at eight entries, so this one
         // comes into view only if the list scrolls.
         d.list.select(11);
         exclusion::draw(f, f.area(), d);
       }},
      {"exclusion_adding", 100, 30,
       [](Frame& f) {
         auto d = exclusions(3);
         d.editing = true;
         d.input = "node_modules";
         // The cursor stands after "node", inside the word rather than at its end.
         d.cursor = 4;
         exclusion::draw(f, f.area(), d);
       }},
      {"orphaned_paths_none", 100, 30,
       [](Frame& f) {
         auto d = orphans(0);
         orphaned_paths::draw(f, f.area(), d);
       }},
      {"orphaned_paths_twenty_scrolled", 100, 30,
       [](Frame& f) {
         auto d = orphans(20);
         d.entries[0].path = "/" + std::string(54, 'p');
         d.entries[1].path = "/" + std::string(59, 'q');
         // Picks the fifteenth of twenty entries, so the window has to follow the selection down.
         d.list.select(14);
         d.ignore_focused = true;
         orphaned_paths::draw(f, f.area(), d);
       }},
      {"parse_error_repair", 100, 30,
       [](Frame& f) {
         // The path comes to 69 characters, 16 of folder, 50 of name and 3 of extension, to show
         // how an overlong one is drawn.
         ParseErrorDialogContext d{.path = "/home/ada/notes/" + std::string(50, 'n') + ".md",
                                   .message = std::string(56, 'e'),
                                   .ignore_focused = false};
         parse_error::draw(f, f.area(), d);
       }},
      {"parse_error_ignore", 100, 30,
       [](Frame& f) {
         ParseErrorDialogContext d{
             .path = "/notes/bad.md", .message = "mapping values are not allowed here", .ignore_focused = true};
         parse_error::draw(f, f.area(), d);
       }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(SettingsDialogs, ExclusionHeights) {
  tui::testing::GoldenScene scene;
  // From one to eight entries the height is the count plus 6, so 3 give 9 and 8 give 14. More
  // entries scroll, and 20 still give 14. An empty list takes 8, and adding an entry needs one row
  // more, 10 instead of 9.
  for (const auto& [count, editing, height] : std::vector<std::tuple<std::size_t, bool, std::uint16_t>>{
           {0, false, 8}, {1, false, 7}, {3, false, 9}, {8, false, 14}, {20, false, 14}, {3, true, 10}}) {
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    auto d = exclusions(count);
    d.editing = editing;
    exclusion::draw(frame, frame.area(), d);
    // Counting the cells that aren't blank in one column gives the height, because each round
    // draws into a new, blank buffer.
    std::uint16_t rows = 0;
    // The dialog's left border runs down column 20.
    for (std::uint16_t y = 0; y < 30; ++y) rows += buffer.cell({20, y}).symbol != " " ? 1 : 0;
    EXPECT_EQ(rows, height) << count << " entries, adding " << editing;
  }
}

// The cursor stands after what was typed as the terminal shows it: a wide
// character takes two columns.
TEST(SettingsDialogs, ExclusionCursorAtDisplayColumns) {
  tui::testing::GoldenScene scene;
  const auto cursor_for = [](std::string input, std::size_t cursor) {
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    auto d = exclusions(0);
    d.editing = true;
    d.input = std::move(input);
    d.cursor = cursor;
    exclusion::draw(frame, frame.area(), d);
    return frame.cursor_position();
  };
  // The input box's inner area starts at column 24 of row 15 and is 52 wide.
  EXPECT_EQ(cursor_for("abc", 3), (Position{27, 15}));
  // The cursor counts characters, not bytes: two wide ones before it take four columns, and 24
  // plus 4 is 28.
  EXPECT_EQ(cursor_for("\u65e5\u672c\u8a9e", 2), (Position{28, 15}));
  // Four code points but three columns, as the combining accent takes none: 24 plus 3 is 27.
  EXPECT_EQ(cursor_for("e\u0301t\u00e9", 4), (Position{27, 15}));
  // The inner area covers columns 24 to 75, so the cursor of a longer input stays at 75 instead of
  // running over the border.
  EXPECT_EQ(cursor_for(std::string(80, 'x'), 80), (Position{75, 15})) << "held on the last column";
  // A cursor past the end is treated as standing at the end.
  EXPECT_EQ(cursor_for("abc", 999), (Position{27, 15}));
}

TEST(SettingsDialogs, OrphanedPathCut) {
  EXPECT_EQ(orphaned_paths::truncate_path(std::string(55, 'a'), 55), std::string(55, 'a'));
  const std::string sixty = std::string(8, 'b') + std::string(52, 'c');
  // The end of a path tells more than its start, so the first 8 characters go and three dots with
  // the last 52 fill the 55.
  EXPECT_EQ(orphaned_paths::truncate_path(sixty, 55), "..." + std::string(52, 'c'));
  // A file name may hold bytes that aren't UTF-8; such a byte is shown as the replacement
  // character and doesn't reach the terminal raw.
  EXPECT_EQ(orphaned_paths::truncate_path("/x/\xff.md", 25), "/x/\ufffd.md");
}

// Through the dialog layer the encryption dialog takes the password
// prompt in: the screen shows stars only, never the typed text.
TEST(SettingsDialogs, EncryptionDialogHidesThePasswordOnScreen) {
  tui::testing::GoldenScene scene;
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  // Fifteen characters in sixteen bytes. The "nter2" looked for below occurs in both words, so it
  // would also reveal a leak that began after the two-byte letter.
  Context c = encryption_context(1, "hunter2 h\u00fcnter2");
  draw_dialogs(frame, c, store::State{}, {}, {});
  const std::string screen = tui::testing::text_layer(frame);
  EXPECT_EQ(screen.find("hunter"), std::string::npos);
  EXPECT_EQ(screen.find("nter2"), std::string::npos);
  EXPECT_NE(screen.find("Password: ***************"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Unlock Encryption"), std::string::npos);
}

// Each of the four dialogs is drawn from its slot by the dialog layer.
TEST(SettingsDialogs, DrawnFromTheirSlots) {
  tui::testing::GoldenScene scene;
  const auto screen_of = [](Context& c) {
    // A new buffer for each call, so a title left from the dialog before can't satisfy the next
    // search.
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    draw_dialogs(frame, c, store::State{}, {}, {});
    return tui::testing::text_layer(frame);
  };
  Context c;
  c.exclusion_dialog = exclusions(2, ExclusionKind::Extensions);
  EXPECT_NE(screen_of(c).find("Excluded Extensions"), std::string::npos);
  // Each slot is emptied before the next is filled, so one dialog is open at a time and the title
  // found must be its own. The encryption dialog has its own test above.
  c.exclusion_dialog.reset();
  c.orphaned_paths_dialog = orphans(1);
  EXPECT_NE(screen_of(c).find("Missing Files Detected"), std::string::npos);
  c.orphaned_paths_dialog.reset();
  c.parse_error_dialog = ParseErrorDialogContext{.path = "/n.md", .message = "bad", .ignore_focused = false};
  EXPECT_NE(screen_of(c).find("Malformed Frontmatter"), std::string::npos);
}

}  // namespace
}  // namespace mw::tui::views::dialog
