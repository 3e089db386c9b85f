#include <gtest/gtest.h>

#include "tests/tui/support/golden.hpp"
#include "tui/views/dialog/help.hpp"

namespace mw::tui::views::dialog {
namespace {

using tui::testing::ScreenCase;

std::string screen_text(std::uint16_t width, std::uint16_t height, const std::function<void(Frame&)>& draw) {
  Buffer buffer = Buffer::empty({0, 0, width, height});
  Frame frame(buffer);
  draw(frame);
  return tui::testing::text_layer(frame);
}

TEST(HelpScreen, Goldens) {
  tui::testing::GoldenScene scene;
  const ScreenCase cases[] = {
      {"help_80x30", 80, 30, [](Frame& f) { help::draw(f); }},
      // Narrower: lines wrap and what passes the 24 text rows is not shown.
      {"help_60x30", 60, 30, [](Frame& f) { help::draw(f); }},
      // Shorter than the dialog: the footer keeps the last inner row.
      {"help_80x12", 80, 12, [](Frame& f) { help::draw(f); }},
  };
  tui::testing::expect_goldens(cases);
}

// The help names only settings that exist and promises no more encryption
// than there is: only the notes a user encrypts leave encrypted.
TEST(HelpScreen, NamesRealSettingsAndTellsWhatIsEncrypted) {
  const auto lines = help::lines();
  ASSERT_EQ(lines.size(), 25U);
  EXPECT_EQ(lines[3].text, "1. Press `/` or go to Settings > General to find files");
  EXPECT_EQ(lines[23].text, "Notes you encrypt (Settings > Security) leave your device encrypted.");
  tui::testing::GoldenScene scene;
  const std::string text = screen_text(100, 30, [](Frame& f) { help::draw(f); });
  EXPECT_NE(text.find("Settings > General to find files"), std::string::npos);
  EXPECT_NE(text.find("Notes you encrypt (Settings > Security) leave your device encrypted."), std::string::npos);
  EXPECT_EQ(text.find("Discovery to find"), std::string::npos);
  EXPECT_EQ(text.find("end-to-end"), std::string::npos);
}

}  // namespace
}  // namespace mw::tui::views::dialog
