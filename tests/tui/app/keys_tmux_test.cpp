// `marblewick` on a real terminal with a temporary home, typed at as a user
// types: a tree narrowed by a search, a tag or a workspace acts on the row
// it shows selected, whatever row was selected before; a word typed into a
// list after Enter removes nothing; keys typed while the window is too
// small wait for it; a paste into a one-line field is one edit whose cost
// does not grow with what the field leaves out; a save never writes a gone
// file again unasked.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "tests/support/files.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/tui/support/tmux_pane.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

// The note tree's side of a capture: each row up to the panel's border.
std::vector<std::string> tree_rows(const std::string& screen) {
  std::vector<std::string> rows;
  for (const auto& line : lines_of(screen)) {
    const auto border = line.find("│");
    rows.push_back(rtrim(line.substr(0, border)));
  }
  return rows;
}

bool tree_shows(const std::string& screen, std::string_view name) {
  const auto rows = tree_rows(screen);
  // The first two rows are the status line and the panel titles.
  return std::any_of(rows.begin() + std::min<std::size_t>(2, rows.size()), rows.end(),
                     [&](const std::string& row) {
                       // The name as a word: a row ends there or a tag's badge follows.
                       const auto at = row.find(" " + std::string(name));
                       const auto end = at + 1 + name.size();
                       return at != std::string::npos && (end == row.size() || row[end] == ' ');
                     });
}

class KeysUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }
  fs::path notes() const { return config() / "notes"; }

  void open_notebook() {
    start_in_home(MW_MARBLEWICK_BINARY, home(), config());
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
    send_keys("f");
    ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  }

  local::LocalBackend notebook() {
    fs::create_directories(config());
    auto db = local::Db::single_file((config() / local::default_database_file).string(),
                                     {.paths = test::user_paths(home(), config())});
    return local::LocalBackend(std::move(db).value());
  }

  // The note `name` made from the root's menu at the proposed path; the
  // root is selected before and after.
  void make_note(const std::string& name) {
    ASSERT_TRUE(wait_for_text("Directory 'Notes' selected")) << capture();
    send_keys("m");
    ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
    send_keys(name);
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("directory: ")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Created note: " + name)) << capture();
    send_key("Escape");
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
        << capture();
    send_keys("k");
  }

  std::string id_of(const std::string& file) {
    return frontmatter_injector::extract_existing_uuid(read_file(notes() / file)).value_or("");
  }

  void quit() {
    send_key("C-c");
    ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
    (void)tmux({"kill-server"});
    started_ = false;
  }

  // Two notes at the root, Kitchen and Todo; only Todo has the tag "work"
  // and is in the workspace "Focus". The program is running on the tree.
  void two_notes_one_tagged() {
    ASSERT_NO_FATAL_FAILURE(open_notebook());
    ASSERT_NO_FATAL_FAILURE(make_note("Kitchen"));
    ASSERT_NO_FATAL_FAILURE(make_note("Todo"));
    ASSERT_NO_FATAL_FAILURE(quit());
    {
      auto seeded = notebook();
      const std::string todo = id_of("todo.md");
      ASSERT_FALSE(todo.empty());
      auto tag = seeded.add_tag({.name = "work"});
      ASSERT_TRUE(tag) << tag.error().display();
      ASSERT_TRUE(seeded.add_note_tag({.note_id = todo, .tag_id = tag->id}));
      auto workspace = seeded.add_workspace({.name = "Focus"});
      ASSERT_TRUE(workspace) << workspace.error().display();
      ASSERT_TRUE(seeded.add_note_workspace({.note_id = todo, .workspace_id = workspace->id}));
    }
    ASSERT_NO_FATAL_FAILURE(open_notebook());
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return tree_shows(s, "Kitchen") && tree_shows(s, "Todo"); }))
        << capture();
  }

  bool wait_for_file(const fs::path& file, std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(file).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// ---- one selection

enum class Narrowing { Search, Tag, Workspace };

class NarrowedTree : public KeysUnderTmux, public ::testing::WithParamInterface<Narrowing> {
 protected:
  // Kitchen selected with the whole tree shown.
  void select_kitchen() {
    if (GetParam() == Narrowing::Search) {
      send_key("C-f");
      send_key("Escape");
      // The search's line gone: the next letter is no Alt key after Esc.
      ASSERT_TRUE(wait_for_screen([](const std::string& s) {
        const auto rows = lines_of(s);
        return rows.size() > 1 && rows[1].starts_with("[Browser]");
      })) << capture();
    } else {
      send_keys("T");
    }
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return tree_shows(s, "Kitchen"); })) << capture();
    send_keys("kkk");
    send_keys("j");
    ASSERT_TRUE(wait_for_text("Note 'Kitchen' selected")) << capture();
  }

  // The tree narrowed to Todo alone.
  void narrow() {
    switch (GetParam()) {
      case Narrowing::Search:
        send_key("C-f");
        send_keys("todo");
        send_key("Enter");
        break;
      case Narrowing::Tag:
        send_keys("t");
        ASSERT_TRUE(wait_for_text("work")) << capture();
        send_key("Enter");
        break;
      case Narrowing::Workspace:
        send_keys("w");
        ASSERT_TRUE(wait_for_text("Focus")) << capture();
        send_key("Enter");
        break;
    }
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return !tree_shows(s, "Kitchen") && tree_shows(s, "Todo"); }))
        << capture();
  }
};

// Kitchen selected, the tree narrowed to Todo: l, Enter, Space and the
// menu's Remove note each act on Todo; Kitchen's file keeps its text.
TEST_P(NarrowedTree, EveryKeyActsOnTheRowShownSelected) {
  ASSERT_NO_FATAL_FAILURE(two_notes_one_tagged());
  const std::string kitchen_text = read_file(notes() / "kitchen.md");

  ASSERT_NO_FATAL_FAILURE(select_kitchen());
  ASSERT_NO_FATAL_FAILURE(narrow());
  send_keys("l");
  ASSERT_TRUE(wait_for_text("Note 'Todo' normal mode")) << capture();
  send_keys("i");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("MEANT FOR TODO");
  send_key("Escape");
  ASSERT_TRUE(wait_for_file(notes() / "todo.md", "MEANT FOR TODO")) << capture();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Note 'Todo' selected")) << capture();

  ASSERT_NO_FATAL_FAILURE(select_kitchen());
  ASSERT_NO_FATAL_FAILURE(narrow());
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Todo' normal mode")) << capture();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Note 'Todo' selected")) << capture();

  ASSERT_NO_FATAL_FAILURE(select_kitchen());
  ASSERT_NO_FATAL_FAILURE(narrow());
  send_keys(" ");
  ASSERT_TRUE(wait_for_text("Note move mode: 'Todo'")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Note 'Todo' selected")) << capture();

  ASSERT_NO_FATAL_FAILURE(select_kitchen());
  ASSERT_NO_FATAL_FAILURE(narrow());
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Note Actions")) << capture();
  send_keys("jjjjjjjj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Confirm to remove note?")) << capture();
  send_keys("y");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return !tree_shows(s, "Todo"); })) << capture();
  ASSERT_NO_FATAL_FAILURE(quit());

  EXPECT_EQ(read_file(notes() / "kitchen.md"), kitchen_text);
  auto after = notebook();
  const auto listed = after.fetch_notes({.directory_id = after.root_id()});
  ASSERT_TRUE(listed) << listed.error().display();
  std::vector<std::string> names;
  for (const auto& note : *listed) names.push_back(note.name);
  EXPECT_EQ(names, std::vector<std::string>{"Kitchen"});
}

INSTANTIATE_TEST_SUITE_P(ByEachNarrowing, NarrowedTree,
                         ::testing::Values(Narrowing::Search, Narrowing::Tag, Narrowing::Workspace),
                         [](const auto& info) {
                           switch (info.param) {
                             case Narrowing::Search:
                               return std::string("Search");
                             case Narrowing::Tag:
                               return std::string("Tag");
                             case Narrowing::Workspace:
                               return std::string("Workspace");
                           }
                           return std::string();
                         });


// ---- words typed after Enter

// Enter assigns the tag; "daily" then asks at its d, the a cancels the
// question and says so, and the tag is still there.
TEST_F(KeysUnderTmux, AWordTypedInTheTagPickerDeletesNoTag) {
  ASSERT_NO_FATAL_FAILURE(two_notes_one_tagged());
  send_keys("j");
  ASSERT_TRUE(wait_for_text("Note 'Kitchen' selected")) << capture();
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Note Actions")) << capture();
  send_keys("jjjj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("[ ] work")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Tag added")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("[x] work")) << capture();
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Tag added") == std::string::npos; }))
      << capture();
  send_keys("da");
  ASSERT_TRUE(wait_for_text("Not done: \"Delete tag 'work'?\"")) << capture();
  send_keys("ily");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Not done") == std::string::npos; }))
      << capture();
  EXPECT_NE(capture().find("[x] work"), std::string::npos) << capture();
  ASSERT_NO_FATAL_FAILURE(quit());
  auto after = notebook();
  const auto tags = after.fetch_tags({});
  ASSERT_TRUE(tags) << tags.error().display();
  ASSERT_EQ(tags->size(), 1u);
  EXPECT_EQ(tags->front().name, "work");
}

// "a", "build", Enter adds the entry; "dist2" typed on removes none, and
// Esc keeps both the new entry and the old "dist".
TEST_F(KeysUnderTmux, AWordTypedAfterAddingAnExclusionRemovesNone) {
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("j");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Excluded Directories: 5 configured")) << capture();
  send_keys("jjjjjj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("a Add")) << capture();
  send_keys("a");
  send_keys("build");
  send_key("Enter");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) {
    return std::ranges::any_of(lines_of(s), [](const std::string& row) { return row.find(">   build") != std::string::npos; });
  })) << capture();
  send_keys("di");
  ASSERT_TRUE(wait_for_text("Not done: \"Remove 'build' from the")) << capture();
  send_keys("st2");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Not done") == std::string::npos; }))
      << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Exclusions saved")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Excluded Directories: 6 configured")) << capture();
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// ---- a window too small

// Typed in insert mode while the window is 20 by 5, and pasted then: all
// of it in the note once the window is large again, in the order typed.
TEST_F(KeysUnderTmux, KeysAndAPasteWhileTheWindowIsTooSmallWaitForIt) {
  ASSERT_NO_FATAL_FAILURE(two_notes_one_tagged());
  send_keys("j");
  ASSERT_TRUE(wait_for_text("Note 'Kitchen' selected")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Kitchen' normal mode")) << capture();
  send_keys("Go");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("before ");
  ASSERT_TRUE(wait_for_text("before")) << capture();
  ASSERT_TRUE(tmux({"resize-window", "-t", "pane", "-x", "20", "-y", "5"}));
  ASSERT_TRUE(wait_for_text("Too Small")) << capture();
  send_keys("while small ");
  const fs::path clipboard = dir_.path() / "clip.txt";
  test::write_file(clipboard, "pasted\nlines ");
  ASSERT_TRUE(tmux({"load-buffer", "-b", "clip", clipboard.string()}));
  ASSERT_TRUE(tmux({"paste-buffer", "-p", "-b", "clip", "-t", "pane"}));
  send_keys("after");
  ASSERT_TRUE(tmux({"resize-window", "-t", "pane", "-x", "100", "-y", "30"}));
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys(" big");
  send_key("Escape");
  ASSERT_TRUE(wait_for_file(notes() / "kitchen.md", "before while small pasted\nlines after big")) << capture() << read_file(notes() / "kitchen.md");
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

// ---- pastes into one-line fields

// The CPU time the program has used, in clock ticks.
long cpu_ticks(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // After the name: state is field 3, utime 14 and stime 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

std::string pasted_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the pasted text\n";
  return text;
}

// The characters a one-line field leaves out of `count` lines when it held
// `held` before.
std::size_t left_out(int count, std::size_t held) {
  std::size_t characters = 0;
  for (int i = 0; i < count; ++i) characters += ("line " + std::to_string(i) + " of the pasted text").size();
  return characters - (4096 - held);
}

enum class Field { TreeSearch, RenamePrompt, DiscoverySearch, Exclusion };

class PasteIntoField : public KeysUnderTmux, public ::testing::WithParamInterface<Field> {
 protected:
  // The field open with the keys, holding `held` characters.
  std::size_t open_field(bool first = true) {
    switch (GetParam()) {
      case Field::TreeSearch:
        send_key("C-f");
        EXPECT_TRUE(wait_for_screen([](const std::string& s) {
          const auto rows = lines_of(s);
          return rows.size() > 1 && rows[1].starts_with(" /");
        })) << capture();
        return 0;
      case Field::RenamePrompt:
        // Esc on the prompt goes back to the menu.
        if (first) {
          send_keys("j");
          EXPECT_TRUE(wait_for_text("Note 'Kitchen' selected")) << capture();
          send_keys("m");
        }
        EXPECT_TRUE(wait_for_text("Note Actions")) << capture();
        send_key("Enter");
        EXPECT_TRUE(wait_for_text("Enter new note name:")) << capture();
        return std::string("Kitchen").size();
      case Field::DiscoverySearch:
        send_keys("/");
        EXPECT_TRUE(wait_for_text("Search:")) << capture();
        return 0;
      case Field::Exclusion:
        if (!first) {
          send_keys("a");
          return 0;
        }
        send_keys(",");
        EXPECT_TRUE(wait_for_text("Sections")) << capture();
        send_keys("j");
        send_key("Enter");
        EXPECT_TRUE(wait_for_text("Excluded Directories")) << capture();
        send_keys("jjjjjj");
        send_key("Enter");
        EXPECT_TRUE(wait_for_text("a Add")) << capture();
        send_keys("a");
        return 0;
    }
    return 0;
  }

  // The program's CPU ticks the paste of `count` lines took, once the
  // field has taken it (the status line counts what it left out).
  long paste(int count, std::size_t held) {
    const fs::path clipboard = dir_.path() / ("clip-" + std::to_string(count) + ".txt");
    test::write_file(clipboard, pasted_lines(count));
    EXPECT_TRUE(tmux({"load-buffer", "-b", "clip", clipboard.string()}));
    const pid_t pid = program_pid();
    const long before = cpu_ticks(pid);
    EXPECT_TRUE(tmux({"paste-buffer", "-p", "-b", "clip", "-t", "pane"}));
    const std::string said = "Paste cut to fit the field: " + std::to_string(left_out(count, held));
    EXPECT_TRUE(wait_for_text(said)) << capture();
    const long ticks = cpu_ticks(pid) - before;
    send_key("Escape");  // the alert
    EXPECT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Paste cut") == std::string::npos; }))
        << capture();
    return ticks;
  }
};

// A thousand lines, then four thousand into the field emptied again: the
// field takes 4096 characters of each, says what it left out, and the
// second costs no more than a few times four times the first. The program
// still ends at once on SIGTERM.
TEST_P(PasteIntoField, APasteIsOneEditBoundedByTheField) {
  ASSERT_NO_FATAL_FAILURE(two_notes_one_tagged());
  const std::size_t held = open_field();
  ASSERT_FALSE(HasFatalFailure());
  const long thousand = paste(1000, held);
  // Closed without taking the text, and opened again.
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("pasted text") == std::string::npos; }))
      << capture();
  const std::size_t held_again = open_field(false);
  ASSERT_FALSE(HasFatalFailure());
  const long four_thousand = paste(4000, held_again);
  // Ticks are 10 ms: a floor of a few keeps the bound above noise.
  EXPECT_LE(four_thousand, 3 * 4 * std::max(thousand, 5L)) << thousand << " then " << four_thousand;
  ASSERT_EQ(::kill(program_pid(), SIGTERM), 0);
  ASSERT_TRUE(wait_for_text("program exit")) << capture();
}

INSTANTIATE_TEST_SUITE_P(EachOneLineField, PasteIntoField,
                         ::testing::Values(Field::TreeSearch, Field::RenamePrompt, Field::DiscoverySearch,
                                           Field::Exclusion),
                         [](const auto& info) {
                           switch (info.param) {
                             case Field::TreeSearch:
                               return std::string("TreeSearch");
                             case Field::RenamePrompt:
                               return std::string("RenamePrompt");
                             case Field::DiscoverySearch:
                               return std::string("DiscoverySearch");
                             case Field::Exclusion:
                               return std::string("Exclusion");
                           }
                           return std::string();
                         });

// ---- an open note whose file is gone

// Removed by another program while open: the next save writes nothing at
// the old place and asks; n leaves no file there, y writes it again.
TEST_F(KeysUnderTmux, ASaveAfterTheFileIsGoneAsksBeforeWritingItAgain) {
  ASSERT_NO_FATAL_FAILURE(two_notes_one_tagged());
  const fs::path kitchen = notes() / "kitchen.md";
  send_keys("j");
  ASSERT_TRUE(wait_for_text("Note 'Kitchen' selected")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Note 'Kitchen' normal mode")) << capture();
  fs::remove(kitchen);
  ASSERT_TRUE(wait_for_text("File removed")) << capture();
  for (const char* answer : {"n", "y"}) {
    SCOPED_TRACE(answer);
    send_keys("o");
    ASSERT_TRUE(wait_for_text("insert mode")) << capture();
    send_keys(std::string("typed before ") + answer);
    send_key("Escape");
    // The question itself says where the text is kept meanwhile, with no
    // alert over it.
    ASSERT_TRUE(wait_for_text("Write the note")) << capture();
    EXPECT_TRUE(wait_for_text("kept")) << capture();
    EXPECT_EQ(capture().find("Failed to save file"), std::string::npos) << capture();
    EXPECT_FALSE(fs::exists(kitchen)) << "nothing written before the answer";
    send_keys(answer);
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Write the note") == std::string::npos; }))
        << capture();
  }
  ASSERT_TRUE(wait_for_file(kitchen, "typed before n\ntyped before y")) << capture();
  send_key("C-c");
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
}

}  // namespace
}  // namespace mw::tui::testing
