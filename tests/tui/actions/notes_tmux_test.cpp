// `marblewick` on a real terminal with a temporary home: the default
// notebook opened, a note made from the root's menu, edited and saved in
// the editor, removed from its own menu, and the program left with its
// lock free.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "core/local/store/db_lock.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/support/tmux_pane.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class NotesUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }
  fs::path note_file() const { return home() / ".marblewick" / "notes" / "plan.md"; }

  void start() {
    start_in_home(MW_MARBLEWICK_BINARY, home(), config());
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  }

  // Waits until the note's file holds `text` somewhere.
  bool wait_for_file(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(note_file()).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // "Plan" made from the root directory's menu, at the proposed path.
  void create_plan_note() {
    send_keys("f");
    ASSERT_TRUE(wait_for_text("Notes")) << capture();

    send_keys("m");
    ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
    send_keys("Plan");
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
    ASSERT_TRUE(wait_for_text(".marblewick/notes/plan")) << "the proposed path: " << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("directory: ")) << "the confirmation: " << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Created note: Plan")) << capture();
  }

  // The body of the note's file: what follows its front matter.
  std::string body() {
    const std::string text = read_file(note_file());
    const auto end = text.find("\n---\n", 3);
    return end == std::string::npos ? text : text.substr(end + 5);
  }
};

TEST_F(NotesUnderTmux, ANoteMadeFromTheRootMenuIsOnDiskEditableAndRemovable) {
  start();
  ASSERT_NO_FATAL_FAILURE(create_plan_note());
  ASSERT_TRUE(fs::exists(note_file())) << capture();
  const auto id = frontmatter_injector::extract_existing_uuid(read_file(note_file()));
  ASSERT_TRUE(id) << read_file(note_file());

  // Any key closes the alert; the tree shows the note, selected.
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
      << capture();
  ASSERT_TRUE(wait_for_text("Plan")) << capture();

  // The editor: typed text saved on leaving insert mode.
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("alpha beta");
  send_key("Enter");
  send_keys("gamma");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text(" Saved! ")) << capture();
  ASSERT_TRUE(wait_for_file("alpha beta\ngamma")) << read_file(note_file());

  // dd takes the first line, p puts it below the second, u takes it back.
  const auto editor_line = [](int n, std::string_view text) {
    return [n, text](const std::string& screen) {
      const std::string number = " " + std::to_string(n) + " ";
      return std::ranges::any_of(lines_of(screen), [&](const std::string& row) {
        const auto at = row.find("│" + number);
        return at != std::string::npos && row.substr(at + std::string("│").size() + number.size()) == text;
      });
    };
  };
  send_keys("gg");
  send_keys("dd");
  ASSERT_TRUE(wait_for_screen(editor_line(1, "gamma"))) << capture();
  send_keys("p");
  ASSERT_TRUE(wait_for_screen(editor_line(2, "alpha beta"))) << capture();
  send_keys("u");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("alpha beta") == std::string::npos; }))
      << capture();
  ASSERT_TRUE(wait_for_screen(editor_line(1, "gamma"))) << capture();

  // ciw changes the word under the cursor.
  send_keys("gg^");
  send_keys("ciw");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("omega");
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen(editor_line(1, "omega"))) << capture();
  ASSERT_TRUE(wait_for_file("omega")) << read_file(note_file());
  EXPECT_EQ(body().find("gamma"), std::string::npos) << body();

  // Tab saves and goes back to the tree; the note's menu removes it and its
  // file, which the notebook made.
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Note 'Plan' selected")) << capture();
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Note Actions")) << capture();
  for (int i = 0; i < 8; ++i) send_keys("j");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Confirm to remove note?")) << capture();
  send_keys("y");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Plan") == std::string::npos; })) << capture();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::exists(note_file()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(note_file()));

  // Esc on the tree asks to leave, q quits.
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "Leave the notebook?");
  EXPECT_TRUE(local::DbLock::acquire(config())) << "db.lock is free";
}

// A paste as the terminal marks it: two thousand lines with tabs on disk as
// pasted, and one undo takes all of it back.
TEST_F(NotesUnderTmux, APasteArrivesWholeAndOneUndoTakesItBack) {
  start();
  ASSERT_NO_FATAL_FAILURE(create_plan_note());
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
      << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();

  std::string snippet;
  for (int i = 0; i < 2000; ++i) snippet += "\tline " + std::to_string(i) + "\twith\ttabs\n";
  const fs::path clipboard = dir_.path() / "snippet.txt";
  test::write_file(clipboard, snippet);
  ASSERT_TRUE(tmux({"load-buffer", "-b", "snippet", clipboard.string()}));
  // -p: with the markers, as the program asked for them.
  ASSERT_TRUE(tmux({"paste-buffer", "-p", "-b", "snippet", "-t", "pane"}));
  ASSERT_TRUE(wait_for_text("1999")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text(" Saved! ")) << capture();
  ASSERT_TRUE(wait_for_file("\tline 1999\twith\ttabs\n")) << capture();
  EXPECT_EQ(body(), snippet);

  send_keys("u");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (body().find("line 0") != std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(body().find("line"), std::string::npos) << body();
}

}  // namespace
}  // namespace mw::tui::testing
