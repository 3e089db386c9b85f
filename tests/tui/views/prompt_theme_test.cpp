/*
 * Checks the text prompt and the theme selector, mostly by comparing whole screens with goldens.
 * make_prompt builds the prompts, with or without a mask, and tests then move the cursor through
 * text_area before drawing. The number of rows reserved for a message is checked on its own, and
 * so is that a masked prompt shows stars in place of the typed text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/prompt.hpp"
#include "tui/views/dialog/theme.hpp"

namespace mw::tui::views::dialog {
namespace {

// The submit action is the same for every prompt, so cases differ only in message, typed text,
// mask and line mode. Without a mask character the typed text is not hidden.
ContextPrompt make_prompt(std::vector<Line> message, std::string_view typed, std::optional<char32_t> mask = {},
                          bool multiline = false) {
  return ContextPrompt::with_mask(std::move(message), TuiActionKind::AuthSubmitEmail, typed, mask, multiline);
}

// A message takes at least one row even when it is empty, and so does each line in it. Lengths
// count characters over all spans of a line: "ab" and "é" make three, which fit one row, and the
// empty line after them adds the second.
TEST(PromptDialog, MessageRowsAt57CharactersPerRow) {
  EXPECT_EQ(prompt::message_rows({}), 1);
  EXPECT_EQ(prompt::message_rows({Line("")}), 1);
  EXPECT_EQ(prompt::message_rows({Line(std::string(57, 'a'))}), 1);
  EXPECT_EQ(prompt::message_rows({Line(std::string(58, 'a'))}), 2);
  EXPECT_EQ(prompt::message_rows({Line({Span("ab"), Span("é")}), Line("")}), 2);
}

TEST(PromptAndThemeDialogs, Goldens) {
  tui::testing::GoldenScene scene;
  const tui::testing::ScreenCase cases[] = {
      {"prompt_without_message", 100, 30, [](Frame& f) { prompt::draw(f, make_prompt({}, "")); }},
      {"prompt_message_57_characters", 100, 30,
       [](Frame& f) { prompt::draw(f, make_prompt({Line(std::string(57, 'm'))}, "typed")); }},
      // Reserved 2 rows at 57 a row; at 55 a row the text needs 2 as well.
      {"prompt_message_58_characters", 100, 30,
       [](Frame& f) { prompt::draw(f, make_prompt({Line(std::string(58, 'm'))}, "")); }},
      // 112 characters reserve 2 rows, but 55 columns need 3: the third is cut.
      {"prompt_message_cut_at_55_columns", 100, 30,
       [](Frame& f) { prompt::draw(f, make_prompt({Line(std::string(55, 'a') + std::string(55, 'b') + "cc")}, "")); }},
      {"prompt_multiline_names_ctrl_enter", 100, 30,
       [](Frame& f) { prompt::draw(f, make_prompt({Line("Describe the bug")}, "", {}, true)); }},
      {"prompt_masked_cursor_inside", 100, 30,
       [](Frame& f) {
         // Head and two steps forward put the cursor after the second of five characters, so it is
         // drawn in the middle of the mask.
         ContextPrompt p = make_prompt({Line("Password")}, "secrt", U'*');
         p.text_area().move_cursor(CursorMove::Head);
         p.text_area().move_cursor(CursorMove::Forward);
         p.text_area().move_cursor(CursorMove::Forward);
         prompt::draw(f, p);
       }},
      {"theme_unselected", 100, 30,
       [](Frame& f) {
         ThemeSelector s;
         theme::draw(f, s);
       }},
      {"theme_forest_on_30x10", 30, 10,
       [](Frame& f) {
         ThemeSelector s{.list = {.selected = 5}};
         theme::draw(f, s);
         // Checked after drawing on a screen of only ten rows: fitting the list into it must not
         // change which theme is selected.
         EXPECT_EQ(s.list.selected, 5U);
       }},
  };
  tui::testing::expect_goldens(cases);
}

TEST(PromptDialog, MaskedPromptShowsNoTypedCharacter) {
  tui::testing::GoldenScene scene;
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  ContextPrompt p = make_prompt({Line("Password")}, "secrt", U'*');
  p.text_area().move_cursor(CursorMove::Head);
  prompt::draw(frame, p);
  const std::string screen = tui::testing::text_layer(frame);
  // Letters such as "s" and "r" also occur in "Password", so a bare letter would prove nothing.
  // Two spaces in front limit the search to a letter that starts a piece of text.
  for (const char ch : std::string_view("secrt")) EXPECT_EQ(screen.find(std::string("  ") + ch), std::string::npos);
  // The cursor stands on the first character, so an unbroken run of five stars shows that the cell
  // under it is masked as well.
  EXPECT_NE(screen.find("*****"), std::string::npos);
}

}  // namespace
}  // namespace mw::tui::views::dialog
