// `marblewick` on a real terminal with a temporary home: the default
// notebook opened, a note made from the root's menu, edited and saved in
// the editor, removed from its own menu, and the program left with its
// lock free; what is typed reaches the file however the program is left,
// motions reach lines far down a long note, a note's menu tags its own
// row's note, and a vault typed as "." is copied and left as it was.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/store/db_lock.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "tests/support/files.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/tui/support/tmux_pane.hpp"
#include "tui/config/platform_store.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class NotesUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }
  fs::path note_file() const { return config() / "notes" / "plan.md"; }

  void start() {
    start_in_home(MW_MARBLEWICK_BINARY, home(), config());
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  }

  // The default notebook, opened while the program is not running.
  local::LocalBackend notebook() {
    fs::create_directories(config());
    auto db = local::Db::single_file((config() / local::default_database_file).string(),
                                     {.paths = test::user_paths(home(), config())});
    return local::LocalBackend(std::move(db).value());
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

  // The body of the note's file: what follows its front matter.
  std::string body() {
    const std::string text = read_file(note_file());
    const auto end = text.find("\n---\n", 3);
    return end == std::string::npos ? text : text.substr(end + 5);
  }

  void open_notebook() {
    start();
    send_keys("f");
    ASSERT_TRUE(wait_for_text("Notes")) << capture();
  }

  // The note `name` made from the root's menu at the proposed path (the
  // name in lower case) and selected in the tree.
  void make_note(const std::string& name = "Plan") {
    std::string file = name;
    std::ranges::transform(file, file.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    send_keys("m");
    ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
    send_keys(name);
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
    ASSERT_TRUE(wait_for_text("/config/notes/" + file)) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("directory: ")) << capture();
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("Created note: " + name)) << capture();
    send_key("Escape");
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
        << capture();
    ASSERT_TRUE(fs::exists(config() / "notes" / (file + ".md")));
  }

  // The note's file up to and including its front matter's closing line.
  std::string header() {
    const std::string text = read_file(note_file());
    const auto end = text.find("\n---\n", 3);
    EXPECT_NE(end, std::string::npos) << text;
    return text.substr(0, end + 5);
  }

  void open_editor() {
    send_key("Enter");
    ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  }

  // A new note "Plan" open in the editor in insert mode; its front matter,
  // as made, is in `block_`.
  void edit_new_note_in_insert_mode() {
    open_notebook();
    ASSERT_NO_FATAL_FAILURE(make_note());
    block_ = header();
    open_editor();
    send_keys("i");
    ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  }

  std::string block_;

  // Settings stored before the program starts, as the settings screen
  // would store them.
  void store_settings(const std::vector<std::pair<std::string, std::string>>& settings) {
    daemon::KeychainTokenStorage secrets(nullptr, config());
    const config::platform::Store store(config(), secrets);
    ASSERT_TRUE(store.init());
    for (const auto& [key, value] : settings) ASSERT_TRUE(store.update(key, value)) << key;
  }

  // The conflict copies beside the note's file and their texts.
  std::map<std::string, std::string> conflict_copies() {
    std::map<std::string, std::string> copies;
    for (const auto& entry : fs::directory_iterator(config() / "notes")) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("plan.conflict")) copies[name] = read_file(entry.path());
    }
    return copies;
  }

  void expect_ended() { ASSERT_TRUE(wait_for_text("program exit 0")) << capture(); }
};

TEST_F(NotesUnderTmux, ANoteMadeFromTheRootMenuIsOnDiskEditableAndRemovable) {
  open_notebook();
  // The note made at the proposed path; the key that closes the alert leaves
  // it selected in the tree.
  ASSERT_NO_FATAL_FAILURE(make_note());
  const auto id = frontmatter_injector::extract_existing_uuid(read_file(note_file()));
  ASSERT_TRUE(id) << read_file(note_file());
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
  ASSERT_NO_FATAL_FAILURE(edit_new_note_in_insert_mode());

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

enum class Leave : std::uint8_t { CtrlC, Sigterm, Sighup };

class TypedTextOnQuit : public NotesUnderTmux, public ::testing::WithParamInterface<Leave> {};

// Still in insert mode, the typed line is on disk once the program is gone.
TEST_P(TypedTextOnQuit, IsWrittenBehindTheFrontMatter) {
  ASSERT_NO_FATAL_FAILURE(edit_new_note_in_insert_mode());
  send_keys("typed and never left");
  ASSERT_TRUE(wait_for_text("typed and never left")) << capture();
  switch (GetParam()) {
    case Leave::CtrlC:
      send_key("C-c");
      break;
    case Leave::Sigterm:
    case Leave::Sighup: {
      const pid_t pid = program_pid();
      ASSERT_GT(pid, 0);
      ASSERT_EQ(::kill(pid, GetParam() == Leave::Sigterm ? SIGTERM : SIGHUP), 0);
      break;
    }
  }
  expect_ended();
  EXPECT_EQ(read_file(note_file()), block_ + "typed and never left");
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, TypedTextOnQuit, ::testing::Values(Leave::CtrlC, Leave::Sigterm, Leave::Sighup),
                         [](const auto& info) {
                           switch (info.param) {
                             case Leave::CtrlC:
                               return std::string("CtrlC");
                             case Leave::Sigterm:
                               return std::string("Sigterm");
                             case Leave::Sighup:
                               return std::string("Sighup");
                           }
                           return std::string();
                         });

// Typed, edited in normal mode, typed again and left by Ctrl+C in insert
// mode: the file holds exactly what the editor showed.
TEST_F(NotesUnderTmux, ANoteTypedAndEditedThenLeftByCtrlCIsOnDiskByteForByte) {
  ASSERT_NO_FATAL_FAILURE(edit_new_note_in_insert_mode());
  send_keys("first line");
  send_key("Enter");
  send_keys("second line");
  send_key("Enter");
  send_keys("third line");
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("normal mode")) << capture();
  send_keys("kdd");  // the second line goes
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("second line") == std::string::npos; }))
      << capture();
  send_keys("G0xo");  // the first character goes, then a line opens below
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("fourth, unsaved");
  ASSERT_TRUE(wait_for_text("fourth, unsaved")) << capture();
  send_key("C-c");
  expect_ended();
  EXPECT_EQ(read_file(note_file()), block_ + "first line\nhird line\nfourth, unsaved");
}

// The notes folder is watched: another program's append shows in the
// editor that holds no change of its own; with a line typed and not yet
// saved, the save keeps the file and puts the typed text in a conflict
// copy beside it.
TEST_F(NotesUnderTmux, AnotherProgramsEditIsShownOrKeptBesideWhatWasTyped) {
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_NO_FATAL_FAILURE(make_note());
  block_ = header();
  open_editor();
  std::ofstream(note_file(), std::ios::app) << "from elsewhere\n";
  ASSERT_TRUE(wait_for_text("from elsewhere")) << capture();
  ASSERT_TRUE(wait_for_text("Reloaded from disk: plan.md")) << capture();

  send_keys("Go");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("typed here");
  ASSERT_TRUE(wait_for_text("typed here")) << capture();
  std::ofstream(note_file(), std::ios::app) << "and again\n";
  ASSERT_TRUE(wait_for_text("File updated: plan.md")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("your text was saved to")) << capture();
  EXPECT_EQ(read_file(note_file()), block_ + "from elsewhere\nand again\n");
  EXPECT_EQ(read_file(config() / "notes" / "plan.conflict.md"), "from elsewhere\ntyped here\n");
  send_key("Escape");  // the alert
  ASSERT_TRUE(wait_for_text("and again")) << "the editor shows the file: " << capture();
  send_key("C-c");
  expect_ended();
  EXPECT_EQ(read_file(note_file()), block_ + "from elsewhere\nand again\n");
}

// Autosave on: another program appends to the note while a line is typed,
// before the autosave. The autosave keeps the file and the typed text beside
// it, and leaves the editor as it was: the keys typed after it go on where
// the cursor was in the typed text, no alert comes over the line, and
// leaving insert mode keeps the whole text beside the file, said there.
TEST_F(NotesUnderTmux, AnAutosaveThatFindsTheFileChangedLeavesTheTypedTextAsTyped) {
  ASSERT_NO_FATAL_FAILURE(store_settings({{"autosave_enabled", "true"}, {"autosave_duration", "3"}}));
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_NO_FATAL_FAILURE(make_note());
  const std::string block = header();
  std::ofstream(note_file(), std::ios::binary | std::ios::trunc) << block << "line one\nline two\n";
  open_editor();
  ASSERT_TRUE(wait_for_text("line two")) << capture();
  send_keys("Go");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("AAA typed first");
  ASSERT_TRUE(wait_for_text("AAA typed first")) << capture();
  std::ofstream(note_file(), std::ios::app) << "OTHER PROGRAM LINE\n";

  // The autosave, three seconds after the last key: the file is kept, the
  // typed text put beside it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (conflict_copies().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(conflict_copies().size(), 1u) << capture();
  EXPECT_EQ(conflict_copies().begin()->second, "line one\nline two\nAAA typed first\n");
  ASSERT_TRUE(wait_for_text("plan.conflict.md")) << "the status line names the copy: " << capture();
  const std::string during = capture();
  EXPECT_EQ(during.find("Alert"), std::string::npos) << "no alert over the typed line: " << during;
  EXPECT_NE(during.find("AAA typed first"), std::string::npos) << "the typed line stays in view: " << during;
  EXPECT_NE(during.find("insert mode"), std::string::npos) << during;

  send_keys(" BBB typed after");
  ASSERT_TRUE(wait_for_text("AAA typed first BBB typed after")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("your text was saved to")) << capture();

  EXPECT_EQ(read_file(note_file()), block + "line one\nline two\nOTHER PROGRAM LINE\n");
  // The text as typed, whole, in the copy the alert names; no copy holds
  // anything else.
  const auto copies = conflict_copies();
  const std::string whole = "line one\nline two\nAAA typed first BBB typed after\n";
  const auto named = std::ranges::find_if(copies, [&](const auto& copy) {
    return capture().find(copy.first) != std::string::npos && copy.second == whole;
  });
  EXPECT_NE(named, copies.end()) << capture();
  for (const auto& [name, text] : copies) {
    EXPECT_TRUE(text == whole || text == "line one\nline two\nAAA typed first\n") << name << ": " << text;
  }
  send_key("Escape");  // the alert
  ASSERT_TRUE(wait_for_text("OTHER PROGRAM LINE")) << "the editor shows the file: " << capture();
  send_key("C-c");
  expect_ended();
  EXPECT_EQ(read_file(note_file()), block + "line one\nline two\nOTHER PROGRAM LINE\n");
}

// Row 70,000 lies past 16 bits: G k dd there takes the line above the last.
TEST_F(NotesUnderTmux, GkddOnALongNoteDeletesTheLineAboveTheLast) {
  constexpr int kLines = 70'002;
  open_notebook();
  make_note();
  const std::string block = header();
  std::string body;
  for (int n = 1; n <= kLines; ++n) body += "line " + std::to_string(n) + "\n";
  std::ofstream(note_file(), std::ios::binary | std::ios::trunc) << block << body;
  open_editor();
  ASSERT_TRUE(wait_for_text("line 1")) << capture();
  send_keys("G");
  ASSERT_TRUE(wait_for_text("line 70002")) << capture();
  send_keys("k");
  send_keys("dd");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("line 70001") == std::string::npos; }))
      << capture();
  send_key("C-c");
  expect_ended();
  std::string expected;
  for (int n = 1; n <= kLines; ++n) {
    if (n != kLines - 1) expected += "line " + std::to_string(n) + "\n";
  }
  const std::string written = read_file(note_file());
  EXPECT_TRUE(written == block + expected) << "line 65534 kept: " << (written.find("\nline 65534\n") != std::string::npos)
                                           << ", line 70001 kept: " << (written.find("\nline 70001\n") != std::string::npos);
}

// A change command and its undo as vim has them, on the saved file: each
// case's text written from outside (the editor reloads it), its keys, then
// a line typed at the end that shows every key before it was taken.
struct VimCase {
  const char* name;
  std::string text;
  // Typed as they are, but "<Esc>" is Escape and "<Paste>" pastes
  // "pasted" as the terminal marks a paste.
  std::vector<std::string> keys;
  std::string want;
};

TEST_F(NotesUnderTmux, ChangesAndTheirUndoGiveVimsText) {
  const std::string five = "one\ntwo\nthree\nfour\nfive";
  const std::vector<VimCase> cases = {
      {"cw", "alpha beta", {"cwZ", "<Esc>", "u"}, "alpha beta"},
      {"ce", "alpha beta", {"ceZ", "<Esc>", "u"}, "alpha beta"},
      {"c$", "alpha beta", {"llc$Z", "<Esc>", "u"}, "alpha beta"},
      {"s", "alpha beta", {"sZ", "<Esc>", "u"}, "alpha beta"},
      {"S", "alpha beta\ntwo", {"SNEW", "<Esc>"}, "NEW\ntwo"},
      {"S u", "alpha beta\ntwo", {"SNEW", "<Esc>", "u"}, "alpha beta\ntwo"},
      {"O", "alpha beta\ntwo", {"jONEW", "<Esc>", "u"}, "alpha beta\ntwo"},
      {"o paste", "alpha beta\ntwo", {"o", "<Paste>", "<Esc>", "u"}, "alpha beta\ntwo"},
      {"gg dk", five, {"ggdk"}, five},
      {"3G dk", five, {"3Gdk"}, "one\nfour\nfive"},
      {"G dj", five, {"Gdj"}, five},
      {"2G dj", five, {"2Gdj"}, "one\nfour\nfive"},
      {"dG", five, {"2GdG"}, "one"},
      {"dgg", five, {"2Gdgg"}, "three\nfour\nfive"},
      // A letter with its combining accent is one character.
      {"x on e and its accent", "e\u0301t", {"x"}, "t"},
      {"l over it, then x", "e\u0301tu", {"lx"}, "e\u0301u"},
      {"dh after it", "ae\u0301t", {"lldh"}, "at"},
      {"backspace after it", "e\u0301t", {"li", "\x7f", "<Esc>"}, "t"},
  };
  open_notebook();
  make_note();
  const std::string block = header();
  const fs::path clipboard = dir_.path() / "pasted.txt";
  test::write_file(clipboard, "pasted");
  ASSERT_TRUE(tmux({"load-buffer", "-b", "pasted", clipboard.string()}));
  open_editor();
  const auto insert_mode_left = [](const std::string& s) { return s.find("insert mode") == std::string::npos; };
  int n = 0;
  for (const VimCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case's lines end in its number, so its reload is seen.
    const std::string tag = std::to_string(++n);
    const auto tagged = [&](const std::string& text) {
      std::string out;
      std::size_t start = 0;
      while (true) {
        const auto end = text.find('\n', start);
        out += text.substr(start, end - start) + tag;
        if (end == std::string::npos) return out;
        out += '\n';
        start = end + 1;
      }
    };
    std::ofstream(note_file(), std::ios::binary | std::ios::trunc) << block << tagged(c.text);
    const std::string first = tagged(c.text).substr(0, tagged(c.text).find('\n'));
    ASSERT_TRUE(wait_for_text(first)) << capture();
    send_keys("gg0");
    for (const std::string& key : c.keys) {
      if (key == "<Esc>") {
        send_key("Escape");
        ASSERT_TRUE(wait_for_screen(insert_mode_left)) << capture();
      } else if (key == "<Paste>") {
        ASSERT_TRUE(tmux({"paste-buffer", "-p", "-b", "pasted", "-t", "pane"}));
        ASSERT_TRUE(wait_for_text("pasted")) << capture();
      } else {
        send_keys(key);
      }
    }
    const std::string end = "END" + tag;
    send_keys("Go");
    ASSERT_TRUE(wait_for_text("insert mode")) << capture();
    send_keys(end);
    send_key("Escape");
    ASSERT_TRUE(wait_for_file("\n" + end)) << read_file(note_file());
    ASSERT_TRUE(wait_for_screen(insert_mode_left)) << capture();
    // A line typed in place of one has no tag.
    std::string want = tagged(c.want);
    if (const auto typed = want.find("NEW" + tag); typed != std::string::npos) want.erase(typed + 3, tag.size());
    EXPECT_EQ(body(), want + "\n" + end);
  }
  send_key("C-c");
  expect_ended();
}

// "?" on the preview shows its keys, as on the editor, and "?" again hides
// them; the preview stays.
TEST_F(NotesUnderTmux, QuestionMarkOnThePreviewShowsItsKeys) {
  open_notebook();
  ASSERT_NO_FATAL_FAILURE(make_note());
  open_editor();
  send_key("C-p");
  // The editor's badge, which stays; the status line's word lasts seconds.
  ASSERT_TRUE(wait_for_text(" VIEW ")) << capture();
  send_keys("?");
  ASSERT_TRUE(wait_for_text("Back to editing")) << capture();
  EXPECT_NE(capture().find("Scroll down"), std::string::npos) << capture();
  send_keys("?");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Back to editing") == std::string::npos; }))
      << capture();
  send_keys("q");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) {
    return s.find(" EDIT ") != std::string::npos && s.find(" VIEW ") == std::string::npos;
  })) << capture();
  send_key("C-c");
  expect_ended();
}

// With Alpha open in a tab, the menu of Beta's row tags Beta.
TEST_F(NotesUnderTmux, TheNoteMenuOfARowTagsThatRowsNote) {
  {
    auto seeded = notebook();
    ASSERT_TRUE(seeded.add_tag({.name = "work"}));
  }
  open_notebook();
  ASSERT_NO_FATAL_FAILURE(make_note("Alpha"));
  send_keys("k");  // back to the root, whose menu makes notes
  ASSERT_TRUE(wait_for_text("'Notes' selected")) << capture();
  ASSERT_NO_FATAL_FAILURE(make_note("Beta"));
  const auto id_of = [&](const char* file) {
    return frontmatter_injector::extract_existing_uuid(read_file(config() / "notes" / file)).value_or("");
  };
  const std::string alpha = id_of("alpha.md");
  const std::string beta = id_of("beta.md");
  ASSERT_FALSE(alpha.empty());
  ASSERT_FALSE(beta.empty());

  send_keys("k");
  ASSERT_TRUE(wait_for_text("Note 'Alpha' selected")) << capture();
  open_editor();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Note 'Alpha' selected")) << capture();
  send_keys("j");
  ASSERT_TRUE(wait_for_text("Note 'Beta' selected")) << capture();

  send_keys("m");
  ASSERT_TRUE(wait_for_text("Note Actions")) << capture();
  send_keys("jjjj");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("work")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Tag added")) << capture();
  send_key("Escape");  // the alert
  send_key("Escape");  // the picker
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Tag added") == std::string::npos; }))
      << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Leave the notebook?")) << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0", "Leave the notebook?");

  auto after = notebook();
  const auto tags_of = [&](const std::string& id) {
    std::vector<std::string> names;
    const auto tags = after.fetch_note_tags({.note_id = id}).value();
    for (const auto& tag : tags) names.push_back(tag.name);
    return names;
  };
  EXPECT_EQ(tags_of(beta), (std::vector<std::string>{"work"}));
  EXPECT_TRUE(tags_of(alpha).empty());
}

// Every entry below `root` with the hash of each file.
std::map<std::string, std::string> hashes_below(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    out[fs::relative(entry.path(), root).string()] =
        entry.is_regular_file() ? security::compute_content_hash(read_file(entry.path())) : "directory";
  }
  return out;
}

// Started from inside the vault, "." names the vault; with in-place off the
// import copies it into the notes folder and writes nothing in it.
TEST_F(NotesUnderTmux, AVaultTypedAsDotIsCopiedAndLeftUnchanged) {
  const fs::path vault = dir_.path() / "Vault";
  fs::create_directories(vault / ".obsidian");
  std::ofstream(vault / ".obsidian" / "app.json") << "{}";
  std::ofstream(vault / "Home.md") << "# Home\nSee [[Ideas]].\n";
  std::ofstream(vault / "Ideas.md") << "# Ideas\n";
  const auto before = hashes_below(vault);
  fs::create_directories(home());
  start_pane("export HOME='" + home().string() + "' MARBLEWICK_CONFIG_DIR='" + config().string() +
                 "'\nunset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME SUPABASE_URL SUPABASE_ANON_KEY COLORTERM\ncd '" +
                 vault.string() + "'",
             "'" + std::string(MW_MARBLEWICK_BINARY) + "'");
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  send_keys("f");
  ASSERT_TRUE(wait_for_text("Notes")) << capture();
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Settings")) << capture();
  send_keys("jl");
  for (int i = 0; i < 16; ++i) send_keys("j");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Import from Obsidian (1/6)")) << capture();
  send_keys(".");
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("2 files")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Select Files (2/6)")) << capture();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Select Tracking Method (3/6)")) << capture();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Import Options (4/6)")) << capture();
  ASSERT_TRUE(wait_for_text("[ ] Import in-place")) << capture();
  send_key("Tab");
  ASSERT_TRUE(wait_for_text("Import Complete (6/6)")) << capture();

  EXPECT_EQ(hashes_below(vault), before) << "nothing in the vault is written";
  const fs::path copy = config() / "notes" / "Vault" / "Home.md";
  ASSERT_TRUE(fs::exists(copy)) << capture();
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(read_file(copy))) << read_file(copy);
}

// sed -i writes a new file and renames it over the note's: the open editor,
// holding no change of its own, shows the new text, and what is typed next
// is saved into the file, not beside it.
TEST_F(NotesUnderTmux, SedInPlaceOnTheOpenNoteReloadsIt) {
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_NO_FATAL_FAILURE(make_note());
  const std::string block = header();
  std::ofstream(note_file(), std::ios::binary | std::ios::trunc) << block << "alpha\nbeta\n";
  open_editor();
  ASSERT_TRUE(wait_for_text("beta")) << capture();

  auto replaced = platform::SystemProcessRunner().run(
      {.program = "sed", .arguments = {"-i", "s/beta/gamma/", note_file().string()}, .timeout = std::chrono::seconds(30)});
  ASSERT_TRUE(replaced && replaced->success());
  ASSERT_TRUE(wait_for_text("gamma")) << capture();
  ASSERT_TRUE(wait_for_text("Reloaded from disk: plan.md")) << capture();

  send_keys("Go");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("typed here");
  send_key("Escape");
  ASSERT_TRUE(wait_for_file("typed here")) << capture();
  EXPECT_EQ(read_file(note_file()), block + "alpha\ngamma\ntyped here\n");
  EXPECT_FALSE(fs::exists(config() / "notes" / "plan.conflict.md"));
  send_key("C-c");
  expect_ended();
}

// A note whose file lies outside the notes folder follows it as one inside
// does: sed -i on it is shown in its open, unmodified editor, and once
// another program moves the file, what is typed is saved where it lies
// now, not written back at the old place.
TEST_F(NotesUnderTmux, AnOpenNoteOutsideTheNotesFolderFollowsItsFile) {
  const fs::path elsewhere = home() / "elsewhere";
  fs::create_directories(elsewhere / "moved");
  const fs::path file = elsewhere / "plan.md";
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_keys("m");
  ASSERT_TRUE(wait_for_text("Directory Actions")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
  send_keys("Plan");
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
  ASSERT_TRUE(wait_for_text("/config/notes/plan")) << capture();
  ASSERT_TRUE(tmux({"send-keys", "-t", "pane", "-N", "400", "BSpace"}));
  send_keys(file.string());
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("directory: ")) << capture();
  send_key("Enter");
  ASSERT_TRUE(wait_for_text("Created note: Plan")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
      << capture();
  ASSERT_TRUE(fs::exists(file)) << capture();
  const std::string text = read_file(file);
  const auto end = text.find("\n---\n", 3);
  ASSERT_NE(end, std::string::npos) << text;
  const std::string block = text.substr(0, end + 5);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << block << "alpha\nbeta\n";
  open_editor();
  ASSERT_TRUE(wait_for_text("beta")) << capture();

  auto replaced = platform::SystemProcessRunner().run(
      {.program = "sed", .arguments = {"-i", "s/beta/gamma/", file.string()}, .timeout = std::chrono::seconds(30)});
  ASSERT_TRUE(replaced && replaced->success());
  ASSERT_TRUE(wait_for_text("gamma")) << "the editor shows the new text: " << capture();
  ASSERT_TRUE(wait_for_text("Reloaded from disk: plan.md")) << capture();

  const fs::path moved = elsewhere / "moved" / "plan.md";
  fs::rename(file, moved);
  ASSERT_TRUE(wait_for_text("File renamed")) << capture();
  send_keys("Go");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("typed after the move");
  send_key("Escape");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (read_file(moved).find("typed after the move") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(read_file(moved), block + "alpha\ngamma\ntyped after the move\n") << capture();
  EXPECT_FALSE(fs::exists(file)) << "nothing written back at the old place";
  send_key("C-c");
  expect_ended();
  EXPECT_FALSE(fs::exists(file));
}

// Bash in the panel asks for bracketed paste: a pasted pair of lines waits
// in its line (Ctrl+U then empties it, and a command typed after it runs
// alone), and Enter runs both.
TEST_F(NotesUnderTmux, ABracketedPasteIntoThePanelsBashRunsNothingUntilEnter) {
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  send_key("C-t");
  ASSERT_TRUE(wait_for_text("Terminal (bash)")) << capture();
  // Its prompt (the system's own, or bash's "bash-5.2$") ends a row of the
  // panel, at the right of the screen.
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
    for (const std::string& row : lines_of(screen)) {
      const auto panel = row.rfind("\u2502");
      const std::string shown = rtrim(row.substr(panel == std::string::npos ? 0 : panel + 3));
      if (shown.ends_with('$') || shown.ends_with('#')) return true;
    }
    return false;
  })) << capture();
  const auto file = [&](std::string_view name) { return (dir_.path() / name).string(); };
  const fs::path clipboard = dir_.path() / "pasted.txt";
  test::write_file(clipboard, "touch '" + file("one") + "'\ntouch '" + file("two") + "'\n");
  ASSERT_TRUE(tmux({"load-buffer", "-b", "pasted", clipboard.string()}));
  ASSERT_TRUE(tmux({"paste-buffer", "-p", "-b", "pasted", "-t", "pane"}));
  send_key("C-u");
  send_keys("touch '" + file("marker") + "'");
  send_key("Enter");
  const auto wait_for_files = [&](std::vector<std::string> names) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::ranges::all_of(names, [&](const std::string& n) { return fs::exists(file(n)); })) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_TRUE(wait_for_files({"marker"})) << capture();
  EXPECT_FALSE(fs::exists(file("one"))) << capture();
  EXPECT_FALSE(fs::exists(file("two"))) << capture();

  ASSERT_TRUE(tmux({"paste-buffer", "-p", "-b", "pasted", "-t", "pane"}));
  send_key("Enter");
  EXPECT_TRUE(wait_for_files({"one", "two"})) << capture();
  send_key("C-c");
  expect_ended();
}

// A folder the user's marblewick.toml tracks: the files it holds are notes
// once the notebook opens, and so is one another program puts there while
// the terminal UI is open; each file is one note, also after the next open.
TEST_F(NotesUnderTmux, TheFilesOfATrackedFolderAreNotesAlsoThoseAddedLater) {
  const fs::path docs = home() / "docs";
  fs::create_directories(docs);
  fs::create_directories(home() / ".marblewick");
  test::write_file(docs / "first.md", "# First\n");
  // Another program's text kept beside a note is no note of its own.
  test::write_file(docs / "first.conflict.md", "# First, elsewhere\n");
  test::write_file(home() / ".marblewick" / "marblewick.toml", "version = 1\n[settings]\nroots = ['~/docs']\n");
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  ASSERT_TRUE(wait_for_text("first")) << capture();
  test::write_file(docs / "later.md", "# Later\n");
  ASSERT_TRUE(wait_for_text("1 file of a tracked folder became a note")) << capture();
  ASSERT_TRUE(wait_for_text("later")) << capture();

  // Left for the menu and opened again: the same notes, none made twice.
  send_key("Escape");
  ASSERT_TRUE(wait_for_text("Cancel")) << capture();
  send_keys("m");
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  send_keys("f");
  ASSERT_TRUE(wait_for_text("later")) << capture();
  send_key("C-c");
  expect_ended();
  auto backend = notebook();
  auto device = backend.current_device_id();
  ASSERT_TRUE(device);
  auto mappings = backend.fetch_device_mappings({.device_id = *device});
  ASSERT_TRUE(mappings) << mappings.error().display();
  std::map<std::string, int> notes_of;
  for (const auto& mapping : *mappings) ++notes_of[mapping.local_path];
  EXPECT_EQ(notes_of[(docs / "first.md").string()], 1);
  EXPECT_EQ(notes_of[(docs / "later.md").string()], 1);
  EXPECT_EQ(notes_of.count((docs / "first.conflict.md").string()), 0U);
  EXPECT_EQ(read_file(docs / "later.md"), "# Later\n") << "a tracked folder's file is never written";
}

// Where another program moves an open note's file, and the answer asked
// for when the program cannot see where it went.
struct FileMove {
  const char* name;
  const char* from;  // below the test's folder
  const char* to;
  // Unseen moves: the question's answer (y: the old place, o: `written`).
  char answer = 0;
  const char* written = nullptr;
};

void PrintTo(const FileMove& move, std::ostream* out) { *out << move.name; }

class OpenNoteFileMoves : public NotesUnderTmux, public ::testing::WithParamInterface<FileMove> {
 protected:
  // A note made from the root's menu at `file`, holding "alpha" and open
  // in the editor; answers its metadata block.
  std::string open_note_at(const fs::path& file) {
    send_keys("m");
    EXPECT_TRUE(wait_for_text("Directory Actions")) << capture();
    send_key("Enter");
    EXPECT_TRUE(wait_for_text("Enter note name:")) << capture();
    send_keys("Diary");
    send_key("Enter");
    EXPECT_TRUE(wait_for_text("Enter file path for the note:")) << capture();
    EXPECT_TRUE(wait_for_text("/config/notes/diary")) << capture();
    EXPECT_TRUE(tmux({"send-keys", "-t", "pane", "-N", "400", "BSpace"}));
    send_keys(file.string());
    send_key("Enter");
    EXPECT_TRUE(wait_for_text("directory: ")) << capture();
    send_key("Enter");
    EXPECT_TRUE(wait_for_text("Created note: Diary")) << capture();
    send_key("Escape");
    EXPECT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Created note") == std::string::npos; }))
        << capture();
    const std::string text = read_file(file);
    const auto end = text.find("\n---\n", 3);
    EXPECT_NE(end, std::string::npos) << text;
    const std::string block = text.substr(0, end + 5);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << block << "alpha\n";
    open_editor();
    EXPECT_TRUE(wait_for_text("alpha")) << capture();
    return block;
  }

  // Until `file` holds `text` (and at most a last line break after it).
  bool wait_for_file_at(const fs::path& file, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (const std::string now = read_file(file); now == text || now == text + "\n") return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

// What is typed after the move is saved where the file is now, or, where
// the program could not see it go, where the user answers; the old place
// never gets a second file with the note's id by itself.
TEST_P(OpenNoteFileMoves, WhatIsTypedAfterTheMoveIsSavedWhereTheUserNeedsIt) {
  const FileMove& move = GetParam();
  const fs::path from = dir_.path() / move.from;
  const fs::path to = dir_.path() / move.to;
  fs::create_directories(from.parent_path());
  fs::create_directories(to.parent_path());
  if (move.written != nullptr) fs::create_directories((dir_.path() / move.written).parent_path());
  ASSERT_NO_FATAL_FAILURE(open_notebook());
  const std::string block = open_note_at(from);
  ASSERT_FALSE(HasFailure());

  fs::rename(from, to);
  ASSERT_TRUE(wait_for_text(move.answer == 0 ? "File renamed" : "File removed")) << capture();
  send_keys("Go");
  ASSERT_TRUE(wait_for_text("insert mode")) << capture();
  send_keys("typed after the move");
  send_key("Escape");
  fs::path saved = to;
  if (move.answer != 0) {
    ASSERT_TRUE(wait_for_text("is gone")) << capture();
    send_keys(std::string(1, move.answer));
    if (move.answer == 'o') {
      ASSERT_TRUE(wait_for_text("Write the note at this path:")) << capture();
      ASSERT_TRUE(wait_for_text(from.filename().string())) << "the old path is offered: " << capture();
      ASSERT_TRUE(tmux({"send-keys", "-t", "pane", "-N", "400", "BSpace"}));
      // Over the moved file itself: refused, and asked again.
      send_keys(to.string());
      send_key("Enter");
      ASSERT_TRUE(wait_for_text("File already exists")) << capture();
      send_key("Escape");
      ASSERT_TRUE(wait_for_text("Write the note at this path:")) << capture();
      ASSERT_TRUE(tmux({"send-keys", "-t", "pane", "-N", "400", "BSpace"}));
      saved = dir_.path() / move.written;
      send_keys(saved.string());
      send_key("Enter");
    } else {
      saved = from;
    }
  }
  EXPECT_TRUE(wait_for_file_at(saved, block + "alpha\ntyped after the move")) << read_file(saved) << capture();
  EXPECT_EQ(read_file(to), move.answer == 0 ? block + "alpha\ntyped after the move\n" : block + "alpha\n");
  send_key("C-c");
  expect_ended();
  EXPECT_EQ(fs::exists(from), move.answer == 'y') << "the old place is written only when the user says so";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, OpenNoteFileMoves,
    ::testing::Values(FileMove{.name = "SameFolder", .from = "home/elsewhere/diary.md", .to = "home/elsewhere/renamed.md"},
                      FileMove{.name = "HomeFolder", .from = "home/diary.md", .to = "home/diary-renamed.md"},
                      FileMove{.name = "AnotherWatchedFolder", .from = "home/diary.md", .to = "config/notes/diary.md"},
                      FileMove{.name = "UnwatchedFolderWrittenAgain", .from = "home/diary.md", .to = "away/diary.md",
                               .answer = 'y'},
                      FileMove{.name = "UnwatchedFolderWrittenElsewhere",
                               .from = "home/diary.md",
                               .to = "away/diary.md",
                               .answer = 'o',
                               .written = "home/kept/diary.md"}),
    [](const ::testing::TestParamInfo<FileMove>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::tui::testing
