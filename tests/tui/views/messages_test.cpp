/*
 * Checks the alert, confirm, info and quit dialogs by drawing each into a buffer and comparing the
 * screen with a golden. The control sequence test also reads the cells itself, so that rule does
 * not rest on the golden alone.
 */
#include "tui/views/dialog/messages.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/tui/support/golden.hpp"

namespace mw::tui::views::dialog {
namespace {

InfoDialog info_of(std::size_t lines) {
  InfoDialog d{.title = "About", .lines = {}};
  for (std::size_t i = 0; i < lines; ++i) d.lines.push_back("line " + std::to_string(i + 1));
  return d;
}

TEST(MessageDialogs, Goldens) {
  tui::testing::GoldenScene scene;
  const tui::testing::ScreenCase cases[] = {
      {"alert_line_breaks_run_together", 100, 30, [](Frame& f) { alert::draw(f, "a\nb"); }},
      {"alert_long_message_on_40x10", 40, 10,
       [](Frame& f) { alert::draw(f, std::string(200, 'w') + " and more words that cannot be shown"); }},
      {"confirm_four_lines_all_shown", 100, 30,
       [](Frame& f) { confirm::draw(f, {.message = "one\ntwo\nthree\nfour", .action = {}}); }},
      {"info_no_lines", 100, 30, [](Frame& f) { info::draw(f, info_of(0)); }},
      {"info_twenty_lines_on_24_rows", 100, 24, [](Frame& f) { info::draw(f, info_of(20)); }},
      {"quit_menu_at_40_columns", 40, 10,
       [](Frame& f) {
         // The message has 50 characters and cannot fit on one row of a 40-column screen.
         quit_menu::draw(f, {.quit = {}, .menu = {}, .message = "Go back to the menu or quit marblewick altogether?"});
       }},
  };
  tui::testing::expect_goldens(cases);
}

// Escape sequences in a message are drawn as inert cells: the terminal
// never receives the ESC or the OSC introducer.
TEST(MessageDialogs, AlertWithControlSequencesDrawsInertCells) {
  tui::testing::GoldenScene scene;
  Buffer buffer = Buffer::empty({0, 0, 100, 30});
  Frame frame(buffer);
  alert::draw(frame, "x\x1b[2J\x1b]52;c;aGk=\x07y");
  // Every cell of the buffer is read, byte by byte, so an ESC or BEL is found even outside the
  // dialog's box.
  for (const Cell& cell : buffer.content()) {
    for (const char ch : cell.symbol) {
      EXPECT_NE(ch, '\x1b');
      EXPECT_NE(ch, '\x07');
    }
  }
  tui::testing::expect_golden(frame, "alert_control_sequences_inert");
}

}  // namespace
}  // namespace mw::tui::views::dialog
