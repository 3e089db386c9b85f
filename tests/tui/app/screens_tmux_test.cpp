// Screens of `marblewick` on a real terminal, in a temporary home: what a
// search typed into discovery does, before and after it ran, Instant Mode
// from an open notebook, the path a new note is made at, the size the
// too-small warning asks for, and the help dialog's size.

#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "tests/tui/support/tmux_pane.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class ScreensUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }

  void start(int width = 100, int height = 30) {
    start_in_home(MW_MARBLEWICK_BINARY, home(), config(), width, height);
  }
  void open_notebook() {
    start();
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
    send_keys("f");
    ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  }
  // Every file of the temporary directory named `name`.
  std::vector<fs::path> files_named(const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (entry.path().filename() == name) found.push_back(entry.path());
    }
    return found;
  }
  // The text inside the box whose top row holds `title`, its rows joined
  // without their blanks: a dialog wraps a long path wherever its row ends.
  static std::string text_in_box(const std::string& screen, const std::string& title) {
    // Each row as its characters, one UTF-8 sequence each, so that columns
    // line up.
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : lines_of(screen)) {
      std::vector<std::string>& row = rows.emplace_back();
      for (std::size_t at = 0; at < line.size();) {
        std::size_t length = 1;
        while (at + length < line.size() && (static_cast<unsigned char>(line[at + length]) & 0xC0) == 0x80) ++length;
        row.push_back(line.substr(at, length));
        at += length;
      }
    }
    const auto column_of = [](const std::vector<std::string>& row, const std::string& character, std::size_t from) {
      for (std::size_t column = from; column < row.size(); ++column) {
        if (row[column] == character) return column;
      }
      return row.size();
    };
    for (std::size_t top = 0; top < rows.size(); ++top) {
      const std::string joined = std::accumulate(rows[top].begin(), rows[top].end(), std::string());
      const std::size_t left = column_of(rows[top], "\u250c", 0);
      if (joined.find(title) == std::string::npos || left == rows[top].size()) continue;
      const std::size_t right = column_of(rows[top], "\u2510", left);
      std::string text;
      for (std::size_t row = top + 1; row < rows.size() && rows[row].size() > left && rows[row][left] != "\u2514";
           ++row) {
        for (std::size_t column = left + 1; column < right && column < rows[row].size(); ++column) {
          if (rows[row][column] != " ") text += rows[row][column];
        }
      }
      return text;
    }
    return {};
  }
  static std::string without_blanks(std::string text) {
    std::erase(text, ' ');
    return text;
  }
  // Backspace over `typed` at the search's end.
  void clear_search(const std::string& typed) {
    for (std::size_t i = 0; i < typed.size(); ++i) send_key("BSpace");
    const std::string shown = "Search: " + typed;
    ASSERT_TRUE(wait_for_screen([&](const std::string& s) { return s.find(shown) == std::string::npos; }))
        << capture();
  }
};

// Discovery opens with the search taking what is typed: "docs" tracks no
// folder, "abc" keeps its "a", "query" does not close at its "q". The
// search runs on Enter, after which the letters are the results' keys.
TEST_F(ScreensUnderTmux, DiscoveryTypesWhatIsTypedIntoItsSearch) {
  fs::create_directories(home() / "projects");
  std::ofstream(home() / "projects" / "readme.md") << "# Readme\n";
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_keys("/");
  ASSERT_TRUE(wait_for_text("Search:")) << capture();
  ASSERT_TRUE(wait_for_text("readme.md")) << "the first search's results: " << capture();

  for (const std::string typed : {"docs", "abc", "query"}) {
    send_keys(typed);
    ASSERT_TRUE(wait_for_text("Search: " + typed)) << typed << ": " << capture();
    EXPECT_NE(capture().find("Results"), std::string::npos) << typed << ": discovery stays: " << capture();
    ASSERT_NO_FATAL_FAILURE(clear_search(typed));
  }
  EXPECT_TRUE(files_named("marblewick.toml").empty()) << "no folder was tracked";

  send_keys("readme");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("readme.md")) << capture();
  // On the results Esc goes back to the search, and there it closes.
  ASSERT_TRUE(wait_for_text(" Esc Search")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text(" Esc Close")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Search:") == std::string::npos; }))
      << capture();
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  EXPECT_TRUE(files_named("marblewick.toml").empty());
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// After a search the results have the keys, and a word typed there is
// still the search's: "docs" tracks no folder at its "d", "query" does not
// close at its "q", "readme" does not search again at its "r", "abc" ticks
// nothing at its "a". Tracking the searched folder is Ctrl+D, which asks
// first, naming the folder and how many files it holds; n tracks nothing.
TEST_F(ScreensUnderTmux, AWordTypedAfterASearchGoesIntoTheSearch) {
  fs::create_directories(home() / "projects");
  std::ofstream(home() / "projects" / "todo.md") << "# Todo\n";
  const fs::path diary = home() / "secret-diary.md";
  std::ofstream(diary) << "dear diary\n";
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_keys("/");
  ASSERT_TRUE(wait_for_text("Search:")) << capture();
  ASSERT_TRUE(wait_for_text("secret-diary.md")) << capture();
  send_keys("todo");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text(" Space Select")) << "the results have the keys: " << capture();
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("secret-diary.md") == std::string::npos; }))
      << capture();

  for (const std::string typed : {"docs", "query", "readme", "abc"}) {
    SCOPED_TRACE(typed);
    send_keys(typed);
    ASSERT_TRUE(wait_for_text("Search: todo" + typed)) << capture();
    const std::string screen = capture();
    EXPECT_NE(screen.find("Results"), std::string::npos) << "discovery stays: " << screen;
    EXPECT_NE(screen.find("0 selected"), std::string::npos) << "nothing ticked: " << screen;
    EXPECT_EQ(screen.find("Alert"), std::string::npos) << screen;
    ASSERT_NO_FATAL_FAILURE(clear_search(typed));
    send_key("Enter");
    ASSERT_TRUE(wait_for_text(" Space Select")) << capture();
  }
  EXPECT_TRUE(files_named("marblewick.toml").empty()) << "no folder was tracked";
  EXPECT_EQ(read_file(diary), "dear diary\n");

  // The question names the folder and counts its two files; n leaves it.
  send_key("C-d");
  const auto asked = [&](const std::string& s) {
    // The dialog wraps a long path wherever its row ends, so the question
    // is looked for in the dialog's text read across rows.
    const std::string text = text_in_box(s, "Confirm");
    return text.find(without_blanks("Track the folder " + home().string() + "? Its 2 markdown files become notes")) !=
           std::string::npos;
  };
  ASSERT_TRUE(wait_for_screen(asked)) << capture();
  send_keys("n");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Track the folder") == std::string::npos; }))
      << capture();
  EXPECT_NE(capture().find("Results"), std::string::npos) << capture();
  EXPECT_TRUE(files_named("marblewick.toml").empty());
  EXPECT_EQ(read_file(diary), "dear diary\n");
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// Instant Mode from an open notebook's settings leaves that notebook (its
// note "Plan" is not in the one in memory), and Files then opens this
// machine's notebook again, with its note: no internal text reaches the
// screen on the way.
TEST_F(ScreensUnderTmux, InstantModeFromAnOpenNotebookThenFiles) {
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
  send_keys("Plan");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("directory: ")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Created note: Plan")) << capture();
  send_key("Escape");
  // Gone before the next key, which would come with the Escape as Alt.
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
      << capture();
  const auto no_internal_text = [&] {
    const std::string screen = capture();
    EXPECT_EQ(screen.find("todo:"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("not implemented"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Alert"), std::string::npos) << screen;
  };

  send_keys(",");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("jl");
  ASSERT_TRUE(wait_for_text("Instant Mode")) << capture();
  // The sixth row from the last.
  send_keys("Gkkkkk");
  ASSERT_TRUE(wait_for_text("> Instant Mode")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find(" Plan") == std::string::npos; }))
      << "the notebook in memory holds no note yet: " << capture();
  no_internal_text();
  // Discovery still starts in the home folder, not where the program was started.
  send_keys("/");
  ASSERT_TRUE(wait_for_text("Path:   " + home().string() + "\n")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Search:") == std::string::npos; }))
      << capture();

  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("m");
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  send_keys("f");
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  ASSERT_TRUE(wait_for_text(" Plan")) << "this machine's notebook again: " << capture();
  no_internal_text();
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// The add-note path prompt offers its proposal selected: Enter takes it,
// a path typed or pasted replaces it, Ctrl+U clears back to the start as a
// shell's line does, and a move edits the proposal in place. The path the
// confirmation names is the one the note would be made at.
TEST_F(ScreensUnderTmux, ThePathTypedForANewNoteIsThePathUsed) {
  struct Step {
    enum Kind { Text, Key, Paste } kind;
    std::string what;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    fs::path path;
  };
  const fs::path proposed = config() / "notes" / "plan.md";
  const std::vector<Case> cases{
      {"Enter keeps the proposal", {}, proposed},
      {"a typed path replaces it", {{Step::Text, (home() / "typed.md").string()}}, home() / "typed.md"},
      {"a pasted path replaces it", {{Step::Paste, (home() / "pasted.md").string()}}, home() / "pasted.md"},
      {"Ctrl+U after a move clears it",
       {{Step::Key, "End"}, {Step::Key, "C-u"}, {Step::Text, (home() / "cleared.md").string()}},
       home() / "cleared.md"},
      {"a move edits it in place",
       {{Step::Key, "Left"}, {Step::Key, "Left"}, {Step::Key, "Left"}, {Step::Text, "2"}},
       config() / "notes" / "plan2.md"},
  };
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_keys("m");
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
    send_keys("Plan");
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
    for (const Step& step : test.steps) {
      switch (step.kind) {
        case Step::Text:
          send_keys(step.what);
          break;
        case Step::Key:
          send_key(step.what);
          break;
        case Step::Paste: {
          const fs::path clipboard = dir_.path() / "clip.txt";
          std::ofstream(clipboard, std::ios::trunc) << step.what;
          ASSERT_TRUE(tmux({"load-buffer", "-b", "clip", clipboard.string()}));
          ASSERT_TRUE(tmux({"paste-buffer", "-p", "-b", "clip", "-t", "pane"}));
          break;
        }
      }
    }
    send_key("Enter");
    const std::string named = without_blanks("path: " + test.path.string() + "directory:");
    ASSERT_TRUE(wait_for_screen([&](const std::string& s) {
      return text_in_box(s, "Prompt").find(named) != std::string::npos;
    })) << capture();
    // Esc makes no note and goes back to the menu.
    send_key("Escape");
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Press Enter to create") == std::string::npos; }))
        << capture();
    EXPECT_FALSE(fs::exists(test.path));
  }
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// Too small a window says, whole, the size it needs.
TEST_F(ScreensUnderTmux, TooSmallAWindowSaysTheSizeItNeeds) {
  start(30, 8);
  ASSERT_TRUE(wait_for_text("Terminal Too Small")) << capture();
  ASSERT_TRUE(wait_for_text("Need at least 40x10.")) << capture();
  EXPECT_NE(capture().find("Terminal too small (30x8)."), std::string::npos) << capture();
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// On a tall window the help dialog is 30 rows high, not the window's.
TEST_F(ScreensUnderTmux, TheHelpDialogIsThirtyRowsHigh) {
  start(100, 40);
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  send_keys("?");
  ASSERT_TRUE(wait_for_text("Press any key to close")) << capture();
  const auto rows = lines_of(capture());
  std::size_t top = rows.size();
  for (std::size_t i = 0; i < rows.size() && top == rows.size(); ++i) {
    if (rows[i].find(" Help ") != std::string::npos && rows[i].find("┌") != std::string::npos) top = i;
  }
  ASSERT_LT(top, rows.size()) << capture();
  std::size_t footer = top;
  for (std::size_t i = top; i < rows.size(); ++i) {
    if (rows[i].find("Press any key to close") != std::string::npos) footer = i;
  }
  ASSERT_GT(footer, top);
  std::size_t bottom = footer;
  while (bottom < rows.size() && rows[bottom].find("└") == std::string::npos) ++bottom;
  ASSERT_LT(bottom, rows.size()) << capture();
  EXPECT_EQ(bottom + 1 - top, 30u) << "the dialog's rows, its frame's included: " << capture();
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

}  // namespace
}  // namespace mw::tui::testing
