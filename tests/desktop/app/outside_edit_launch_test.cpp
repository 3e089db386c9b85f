// The desktop application with its open note's file written by another
// program, as a person meets it: started on an X server of the test's own
// with a window manager, in a temporary home, typed into with xdotool. A
// clean editor shows what the other program wrote, and its next save keeps
// it; unsaved edits are never written over the other program's text: they
// land in a conflict copy beside the file, and the editor then shows the
// file. Both for a write in place and for an editor that saves by rename.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/desktop/app/desktop_session.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {
namespace outside_edit_launch {

namespace fs = std::filesystem;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class OutsideEditLaunchTest : public DesktopSession {
 protected:
  OutsideEditLaunchTest() : DesktopSession({"sh"}) {}

  [[nodiscard]] fs::path notes() const { return config_dir() / "notes"; }
  // Another program's shell command.
  void another_program(const std::string& script) const {
    const ChildOutcome ran = run_child(program_on_path("sh")->string(), {"-c", script}, {.env = environment()});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  }
  // How many of the application's log lines hold `part`.
  [[nodiscard]] std::size_t logged(const std::string& part) const {
    const auto lines = app_->lines();
    return static_cast<std::size_t>(std::ranges::count_if(lines, [&](const std::string& line) { return holds(line, part); }));
  }
  bool logged_more(const std::string& part, std::size_t than) const {
    return eventually([&] { return logged(part) > than; }, desktop_session_ceiling);
  }
  // Keys at the end of the open note's text, typed as a person types them
  // into the focused window.
  void type_at_end(const std::string& text) const {
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+End"}).status, 0);
    ASSERT_EQ(xdotool({"type", "--delay", "20", text}).status, 0);
  }
  void save() const { ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+s"}).status, 0); }
  [[nodiscard]] std::vector<fs::path> conflict_copies() const {
    std::vector<fs::path> copies;
    for (const auto& file : markdown_files(notes())) {
      if (holds(file.filename().string(), ".conflict")) copies.push_back(file);
    }
    return copies;
  }

  std::unique_ptr<ReportingChild> app_;
  std::string window_;
};

constexpr const char* reloaded = "its text changed elsewhere";
constexpr const char* edits_stay = "its unsaved edits stay";

TEST_F(OutsideEditLaunchTest, AnotherProgramsWriteIsShownOrKeptButNeverWrittenOver) {
  app_ = std::make_unique<ReportingChild>(std::vector<std::string>{MW_DESKTOP}, environment());
  ASSERT_TRUE(eventually([&] { return logged("Mirror source watcher initialized") > 0; }, desktop_session_ceiling))
      << "the notebook did not open";
  window_ = window_named("^Marblewick$");
  ASSERT_FALSE(window_.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window_}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window_, "--clearmodifiers", "ctrl+n"}).status, 0);
  ASSERT_TRUE(eventually([&] { return markdown_files(notes()).size() == 1; }, desktop_session_ceiling));
  const fs::path file = markdown_files(notes()).front();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  // The caret into the editor's text.
  ASSERT_EQ(xdotool({"mousemove", "--window", window_, "700", "300", "click", "1"}).status, 0);

  struct Write {
    const char* how;
    const char* script;  // $F is the note's file, $L the line
  } const writes[] = {
      {"in place", "printf '%s\\n' \"$L\" >> \"$F\""},
      {"by rename", "cp \"$F\" \"$F.tmp\" && printf '%s\\n' \"$L\" >> \"$F.tmp\" && mv \"$F.tmp\" \"$F\""},
  };
  int round = 0;
  for (const Write& write : writes) {
    SCOPED_TRACE(write.how);
    const auto outside_write = [&](const std::string& line) {
      another_program("F='" + file.string() + "' L='" + line + "'; " + write.script);
    };

    // A clean editor: it shows their line, and a save keeps it.
    ++round;
    const std::string theirs = "Their line " + std::to_string(round) + ".";
    const std::size_t reloads = logged(reloaded);
    outside_write(theirs);
    ASSERT_TRUE(logged_more(reloaded, reloads)) << "the clean editor was not reloaded";
    const std::string mine = " Typed after " + std::to_string(round) + ".";
    type_at_end(mine);
    save();
    ASSERT_TRUE(eventually([&] { return holds(read_file(file), mine); }, desktop_session_ceiling)) << read_file(file);
    EXPECT_TRUE(holds(read_file(file), theirs)) << "the save wrote over their line: " << read_file(file);
    EXPECT_TRUE(conflict_copies().empty());

    // Unsaved edits: their line is never written over; the edits go to a
    // copy, and the editor shows the file.
    ++round;
    const std::string unsaved = " Unsaved " + std::to_string(round) + ".";
    type_at_end(unsaved);
    const std::size_t stays = logged(edits_stay);
    const std::string later = "Their line " + std::to_string(round) + ".";
    outside_write(later);
    ASSERT_TRUE(logged_more(edits_stay, stays)) << "the unsaved edits were replaced";
    const std::size_t shown = logged(reloaded);
    save();
    ASSERT_TRUE(eventually([&] { return conflict_copies().size() == 1; }, desktop_session_ceiling))
        << "no conflict copy";
    const fs::path copy = conflict_copies().front();
    EXPECT_TRUE(holds(read_file(copy), unsaved)) << read_file(copy);
    EXPECT_FALSE(holds(read_file(copy), "marblewick:")) << "the copy carries the note's id: " << read_file(copy);
    EXPECT_TRUE(holds(read_file(file), later)) << read_file(file);
    EXPECT_FALSE(holds(read_file(file), unsaved)) << read_file(file);
    ASSERT_TRUE(logged_more(reloaded, shown)) << "the editor does not show the file";
    fs::remove(copy);
    // The alert that said where the edits went, closed; the caret back in
    // the text.
    ASSERT_EQ(xdotool({"key", "Escape"}).status, 0);
    ASSERT_EQ(xdotool({"mousemove", "--window", window_, "700", "300", "click", "1"}).status, 0);
  }

  // Quit: nothing unsaved is left to write over the file.
  const std::string before_quit = read_file(file);
  ASSERT_EQ(xdotool({"key", "--window", window_, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(eventually([&] { return app_->has_exited(); }, desktop_session_ceiling)) << "Ctrl+Q did not quit";
  EXPECT_EQ(read_file(file), before_quit);
  EXPECT_TRUE(conflict_copies().empty());
}

}  // namespace outside_edit_launch
}  // namespace mw::test
