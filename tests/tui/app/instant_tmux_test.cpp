// `marblewick` on a real terminal with a temporary home: Settings' Instant
// Mode opens a notebook in memory; a note made and typed into there is
// shown again from memory, and once the program is left nothing of it is on
// disk, neither a file in the notes folder nor one anywhere else.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/tui/support/tmux_pane.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class InstantUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }

  // Every path below the home and the configuration folder.
  std::set<fs::path> on_disk() const {
    std::set<fs::path> found;
    for (const fs::path& top : {home(), config()}) {
      if (!fs::exists(top)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(top)) found.insert(entry.path());
    }
    return found;
  }

  // The files below both that hold `text`.
  std::vector<fs::path> holding(const std::string& text) const {
    std::vector<fs::path> found;
    for (const fs::path& path : on_disk()) {
      if (fs::is_regular_file(path) && read_file(path).find(text) != std::string::npos) found.push_back(path);
    }
    return found;
  }
};

TEST_F(InstantUnderTmux, ANoteMadeAndTypedInInstantModeLeavesNoFileBehind) {
  start_in_home(MW_MARBLEWICK_BINARY, home(), config());
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  // What the program keeps of its own before any notebook opens.
  const std::set<fs::path> before = on_disk();

  send_keys("s");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("j");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Autosave:")) << capture();
  for (int i = 0; i < 40 && capture().find("> Instant Mode") == std::string::npos; ++i) {
    send_keys("j");
    ASSERT_TRUE(wait_for_text("> ")) << capture();
  }
  ASSERT_TRUE(wait_for_text("> Instant Mode: Ephemeral in-memory storage")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Directory 'Notes' selected")) << capture();

  send_keys("m");
  ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
  send_keys("Plan");
  send_key("Enter");
  // Whatever else is asked is answered as proposed.
  ASSERT_TRUE(wait_for_screen([](const std::string& s) {
    return s.find("Created note: Plan") != std::string::npos || s.find("Enter file path") != std::string::npos;
  })) << capture();
  if (capture().find("Enter file path") != std::string::npos) {
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("directory: ")) << capture();
    send_key("Enter");
  }
  ASSERT_TRUE(wait_for_text("Created note: Plan")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
      << capture();

  send_key("Enter");
  ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("alpha beta");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text(" Saved! ")) << capture();
  EXPECT_EQ(on_disk(), before);
  EXPECT_EQ(holding("alpha beta"), std::vector<fs::path>{});

  // Back to the tree and in again: the text comes from memory.
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Note 'Plan' selected")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  ASSERT_TRUE(wait_for_text("alpha beta")) << capture();

  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Note 'Plan' selected")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "Leave the notebook?");
  EXPECT_EQ(on_disk(), before);
  EXPECT_EQ(holding("alpha beta"), std::vector<fs::path>{});
}

}  // namespace
}  // namespace mw::tui::testing
