// Every key typed lands where the caret shows it, as a person types with
// xdotool into the desktop application on an X server of the test's own
// with a window manager, in a temporary home: the saved file's bytes are
// compared with what was typed. In the rendered view after a scroll and
// after Focus Editor, after Ctrl+N in either view, under an alert that
// came up by itself, and after another program wrote into the line being
// typed in. And a Restore from a Version History window left open while
// the user typed on keeps what was typed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/bridge/core.hpp"
#include "tests/desktop/app/desktop_session.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/desktop/app/small_disk.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {
namespace typed_keys_launch {

namespace fs = std::filesystem;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A note file's text after its id block: what the user typed and sees.
std::string body_of(const std::string& text) {
  if (!text.starts_with("---\n")) return text;
  const auto end = text.find("\n---\n", 3);
  return end == std::string::npos ? text : text.substr(end + 5);
}

class TypedKeysLaunchTest : public DesktopSession {
 protected:
  TypedKeysLaunchTest() : DesktopSession({"sh", "import", "compare"}) {}

  // The application with these settings ("autosaveEnabled=false", ...),
  // its notebook open and its main window active.
  void start(const std::vector<std::string>& settings) {
    fs::create_directories(home_.path() / "xdg" / "marblewick");
    std::ofstream ini(home_.path() / "xdg" / "marblewick" / "desktop.ini");
    ini << "[General]\n";
    for (const auto& line : settings) ini << line << "\n";
    ini.close();
    auto env = environment();
    env.insert(also_env_.begin(), also_env_.end());
    app_ = std::make_unique<ReportingChild>(std::vector<std::string>{MW_DESKTOP}, env);
    ASSERT_TRUE(logged_more("Mirror source watcher initialized", 0)) << "the notebook did not open; it logged last:\n"
                                                                     << log_tail();
    // Named after the note it opens again, from a second start on.
    window_ = window_named("Marblewick$");
    ASSERT_FALSE(window_.empty()) << "no main window";
    activate();
    // Drawn and still, as a person sees it before the first key.
    ASSERT_TRUE(settled()) << "the window did not settle";
  }
  void activate() const { ASSERT_EQ(xdotool({"windowactivate", "--sync", window_}).status, 0); }
  void quit() {
    activate();
    // To the active window, as the keyboard sends it (a key sent to a
    // window by id is a synthetic event, which the window may pass over).
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+q"}).status, 0);
    ASSERT_TRUE(eventually([&] { return app_->has_exited(); }, desktop_session_ceiling))
        << "Ctrl+Q did not quit; it logged last:\n"
        << log_tail();
  }
  // The application's last lines, for a failure's message.
  [[nodiscard]] std::string log_tail() const {
    const auto lines = app_->lines();
    std::string tail;
    for (std::size_t i = lines.size() > 60 ? lines.size() - 60 : 0; i < lines.size(); ++i) tail += lines[i] + "\n";
    return tail;
  }
  [[nodiscard]] fs::path notes() const { return config_dir() / "notes"; }

  // Ctrl+N, typing at once: the new note's file, once the note is open.
  fs::path new_note() {
    const auto before = markdown_files(notes());
    EXPECT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+n"}).status, 0);
    fs::path made;
    eventually(
        [&] {
          for (const auto& file : markdown_files(notes())) {
            if (std::ranges::find(before, file) == before.end()) made = file;
          }
          return !made.empty();
        },
        desktop_session_ceiling);
    EXPECT_FALSE(made.empty()) << "Ctrl+N made no note; the application logged last:\n" << log_tail();
    return made;
  }
  // Typed as a person types it; a line break is the Return key (xdotool
  // types "\n" as a key the keyboard map here has none of).
  void type(const std::string& text) const {
    std::size_t from = 0;
    for (std::size_t at = text.find('\n'); from <= text.size(); at = text.find('\n', from)) {
      const std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
      if (!piece.empty()) {
        // "--": a piece may begin with "-" (a list item).
        ASSERT_EQ(xdotool({"type", "--delay", "30", "--", piece}).status, 0);
      }
      if (at == std::string::npos) break;
      ASSERT_EQ(xdotool({"key", "--clearmodifiers", "Return"}).status, 0);
      from = at + 1;
    }
  }
  void keys(const std::vector<std::string>& names) const {
    std::vector<std::string> words{"key", "--clearmodifiers", "--delay", "150"};
    words.insert(words.end(), names.begin(), names.end());
    ASSERT_EQ(xdotool(words).status, 0);
  }
  // Ctrl+S, then the file's text once it holds `ending`.
  std::string saved_ending_with(const fs::path& file, const std::string& ending) const {
    keys({"ctrl+s"});
    eventually([&] { return body_of(read_file(file)).ends_with(ending); }, desktop_session_ceiling);
    return body_of(read_file(file));
  }
  // Another program's shell command, with $F the note's file.
  void another_program(const fs::path& file, const std::string& script) const {
    const ChildOutcome ran = run_child(program_on_path("sh")->string(), {"-c", "F='" + file.string() + "'; " + script},
                                       {.env = environment()});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
  }
  // Writes the file's id block back with `body` after it, in place.
  void rewrite_body(const fs::path& file, const std::string& body) const {
    const std::string text = read_file(file);
    const std::string block = text.substr(0, text.size() - body_of(text).size());
    write_file(file, block + body);
  }
  [[nodiscard]] std::size_t logged(const std::string& part) const {
    const auto lines = app_->lines();
    return static_cast<std::size_t>(
        std::ranges::count_if(lines, [&](const std::string& line) { return holds(line, part); }));
  }
  bool logged_more(const std::string& part, std::size_t than) const {
    return eventually([&] { return logged(part) > than; }, desktop_session_ceiling);
  }
  // The window's page settled, as a person sees it before going on: two
  // shots alike but for a blinking caret.
  bool settled() const { return settled(window_); }
  bool settled(const std::string& window) const {
    const fs::path still = home_.path() / "still.png";
    const fs::path now = home_.path() / "now.png";
    const auto shoot = [&](const fs::path& shot) {
      return run_child(program_on_path("import")->string(), {"-window", window, shot.string()}, {.env = environment()})
                 .status == 0;
    };
    return eventually(
        [&] {
          if (!shoot(still) || !shoot(now)) return false;
          const ChildOutcome compared =
              run_child(program_on_path("compare")->string(), {"-metric", "AE", still.string(), now.string(), "null:"},
                        {.env = environment()});
          try {
            return compared.status <= 1 && std::stol(compared.err) < 100;
          } catch (...) {
            return false;
          }
        },
        desktop_session_ceiling);
  }
  // The mouse over the editor's text, and the wheel turned `steps` times
  // (up: toward the note's start).
  void wheel(int steps, bool up) const {
    ASSERT_EQ(xdotool({"mousemove", "--window", window_, "750", "420"}).status, 0);
    ASSERT_EQ(xdotool({"click", "--repeat", std::to_string(steps), "--delay", "40", up ? "4" : "5"}).status, 0);
  }

  // Every key sent so far reached the window: a mouse move sent after them
  // shows on the toolbar's Tags button, and the window takes its events in
  // the order sent. The mouse goes back to (`x`, `y`) after.
  bool took_what_was_sent(const std::string& x, const std::string& y) const {
    const fs::path before = home_.path() / "tags.png";
    const fs::path now = home_.path() / "tags-now.png";
    const auto shoot = [&](const fs::path& shot) {
      return run_child(program_on_path("import")->string(),
                       {"-window", window_, "-crop", "70x26+130+28", "+repage", shot.string()}, {.env = environment()})
                 .status == 0;
    };
    if (!shoot(before)) return false;
    if (xdotool({"mousemove", "--window", window_, "160", "41"}).status != 0) return false;
    const bool shown = eventually(
        [&] {
          if (!shoot(now)) return false;
          const ChildOutcome compared =
              run_child(program_on_path("compare")->string(), {"-metric", "AE", before.string(), now.string(), "null:"},
                        {.env = environment()});
          try {
            return std::stol(compared.err) > 0;
          } catch (...) {
            return false;
          }
        },
        desktop_session_ceiling);
    return xdotool({"mousemove", "--window", window_, x, y}).status == 0 && shown;
  }

  // The application's environment beyond the home's.
  std::map<std::string, std::string> also_env_;
  std::unique_ptr<ReportingChild> app_;
  std::string window_;
};

constexpr const char* reloaded = "its text changed elsewhere";

// The rendered view: the row typed in, scrolled one screen and then two
// away with the wheel, takes every key typed; Focus Editor after the focus
// went to the sidebar brings it back with the keys.
TEST_F(TypedKeysLaunchTest, TheRenderedViewTakesEveryKeyAfterAScrollAndAfterFocusEditor) {
  ASSERT_NO_FATAL_FAILURE(start({"autosaveEnabled=false", "defaultRawSourceMode=false"}));
  const fs::path file = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  // The new note shown, its text read: what the other program writes next
  // is read again.
  ASSERT_TRUE(settled());
  std::string body = "# Long\n\n";
  for (int i = 1; i <= 120; ++i) body += "Line " + std::to_string(i) + " of the long note.\n\n";
  body += "The last line.";
  const std::size_t reloads = logged(reloaded);
  rewrite_body(file, body);
  ASSERT_TRUE(logged_more(reloaded, reloads)) << "the clean editor did not show the long text";
  ASSERT_TRUE(settled());

  keys({"ctrl+End"});
  type(" k0");
  wheel(10, true);
  type(" k1 one screen away");
  wheel(20, true);
  type(" k2 two screens away");
  wheel(20, true);
  keys({"ctrl+0", "ctrl+shift+e"});
  type(" k3 after Focus Editor");
  const std::string typed = " k0 k1 one screen away k2 two screens away k3 after Focus Editor";
  const std::string saved = saved_ending_with(file, typed);
  // The last line as typed; every line before it as it was.
  const std::size_t last = body.rfind('\n') + 1;
  EXPECT_EQ(saved.substr(std::min(last, saved.size())), body.substr(last) + typed);
  EXPECT_TRUE(saved.starts_with(body.substr(0, last))) << "a key landed before the last line";
  EXPECT_EQ(saved.size(), body.size() + typed.size());
  quit();
}

// Ctrl+N in either view: the keys typed at once go below the new note's
// title, none lost, none in the title.
TEST_F(TypedKeysLaunchTest, CtrlNPutsEveryKeyBelowTheTitleInEitherView) {
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "rendered");
    ASSERT_NO_FATAL_FAILURE(
        start({"autosaveEnabled=false", std::string("defaultRawSourceMode=") + (raw ? "true" : "false")}));
    const fs::path file = new_note();
    type("ENDNEW1 words");
    EXPECT_EQ(saved_ending_with(file, "ENDNEW1 words"), "# " + file.stem().string() + "\n\nENDNEW1 words");
    quit();
  }
}

// The note's file deleted by another program while the user types, 0.2 s
// and 1.5 s into the typing, in either view: the "File Deleted" notice
// shows below the text, and every key typed as it shows, after a pause and
// after it is drawn stays in the text, a space, a Return, a Tab in a list
// and an Escape among them; the notice waits, and the chord it names
// writes the text as the note's file again, every key in it. (How long
// the notice stands changes nothing: it has no clock; the view tests move
// one by 90 s.)
TEST_F(TypedKeysLaunchTest, ANoticeNobodyAskedForTakesNoTypedKey) {
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(raw ? "raw" : "rendered");
    ASSERT_NO_FATAL_FAILURE(
        start({"autosaveEnabled=false", std::string("defaultRawSourceMode=") + (raw ? "true" : "false")}));
    const fs::path file = new_note();
    type("kept words");
    std::string body = "# " + file.stem().string() + "\n\nkept words";
    ASSERT_EQ(saved_ending_with(file, "kept words"), body);
    const std::string offered = "was deleted outside";
    std::size_t offers = 0;
    int round = 0;
    for (const auto into : {std::chrono::milliseconds(200), std::chrono::milliseconds(1500)}) {
      SCOPED_TRACE(std::to_string(into.count()) + " ms into the typing");
      const std::string tag = " r" + std::to_string(++round);
      const auto began = std::chrono::steady_clock::now();
      type(tag);
      std::this_thread::sleep_until(began + into);
      ASSERT_TRUE(fs::remove(file));
      type(" e01 e02 e03");
      ASSERT_TRUE(logged_more(offered, offers)) << "no notice";
      offers = logged(offered);
      type(" e04 after a pause");
      ASSERT_TRUE(settled()) << "the notice was not drawn";
      // A list typed on: Return, an item, Return, Tab to nest the next.
      type(" long after\n- three\n");
      keys({"Tab"});
      type("- nested");
      keys({"Escape"});
      type(" e09");
      EXPECT_FALSE(fs::exists(file)) << "no key pressed Save as New File";
      keys({"ctrl+shift+Return"});
      ASSERT_TRUE(
          eventually([&] { return fs::exists(file) && read_file(file).ends_with("e09"); }, desktop_session_ceiling))
          << "the text is not the note's file again";
      const std::string saved = body_of(read_file(file));
      EXPECT_TRUE(saved.starts_with(body + tag + " e01 e02 e03 e04 after a pause long after\n- three\n")) << saved;
      // The Tab nested the item: its line is indented, as each view indents.
      const std::string last_line = saved.substr(saved.rfind('\n') + 1);
      EXPECT_TRUE(last_line.ends_with("- nested e09") && last_line != "- nested e09") << saved;
      if (raw) {
        EXPECT_EQ(last_line, "\t- nested e09");
      }
      body = saved;
    }
    quit();
  }
}

// An autosave that fails on a full disk raises its "Error" under the
// typing: the keys typed on stay in the text, and the next autosave, once
// there is room again, writes them all.
TEST_F(TypedKeysLaunchTest, AnAutosavesErrorOnAFullDiskTakesNoTypedKey) {
  SmallDisk disk(config_dir());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  ASSERT_NO_FATAL_FAILURE(start({"autosaveEnabled=true", "autosaveDuration=1"}));
  const fs::path file = new_note();
  type("before the disk filled");
  ASSERT_TRUE(eventually([&] { return holds(read_file(file), "before the disk filled"); }, desktop_session_ceiling));
  const std::size_t errors = logged("tells an error");
  disk.fill();
  type(" m01");
  ASSERT_TRUE(logged_more("tells an error", errors)) << "the autosave did not fail";
  ASSERT_TRUE(settled()) << "the alert was not drawn";
  type(" m02 typed under the alert\nm03");
  disk.free();
  type(" m04");
  const std::string typed = " m01 m02 typed under the alert\nm03 m04";
  EXPECT_TRUE(eventually([&] { return body_of(read_file(file)).ends_with(typed); }, desktop_session_ceiling))
      << body_of(read_file(file)) << "\nThe application logged last:\n"
      << log_tail();
  EXPECT_EQ(body_of(read_file(file)), "# Untitled\n\nbefore the disk filled" + typed);
  quit();
}

// Another program writes a line above and its words into the middle of the
// line being typed in, before the caret: the clean editor shows its text,
// and the next keys land after the caret's place, in either view.
TEST_F(TypedKeysLaunchTest, AfterAnotherProgramsWriteTheKeysLandWhereTheCaretWas) {
  ASSERT_NO_FATAL_FAILURE(start({"autosaveEnabled=false"}));
  const fs::path file = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  type("alpha beta");
  ASSERT_EQ(saved_ending_with(file, "alpha beta"), "# Untitled\n\nalpha beta");

  std::size_t reloads = logged(reloaded);
  rewrite_body(file, "# Untitled\ntheir line\n\nalpha THEIR WORDS beta");
  ASSERT_TRUE(logged_more(reloaded, reloads)) << "the clean editor was not reloaded";
  type(" e02 e03");
  EXPECT_EQ(saved_ending_with(file, " e02 e03"), "# Untitled\ntheir line\n\nalpha THEIR WORDS beta e02 e03");

  // The rendered view, the caret where it stood.
  keys({"ctrl+p"});
  ASSERT_TRUE(settled());
  reloads = logged(reloaded);
  rewrite_body(file, "# Untitled\ntheir line\nanother of theirs\n\nalpha THEIR WORDS beta e02 MORE e03");
  ASSERT_TRUE(logged_more(reloaded, reloads)) << "the clean editor was not reloaded";
  ASSERT_TRUE(settled());
  type(" r04");
  EXPECT_EQ(saved_ending_with(file, " r04"),
            "# Untitled\ntheir line\nanother of theirs\n\nalpha THEIR WORDS beta e02 MORE e03 r04");
  quit();
}

// An autosave that meets another program's change raises "Changed
// Elsewhere" under the typing: its text is kept in a copy, and every key
// typed on goes into the editor's text, saved by the next autosave; none
// lost, none taken by the notice.
TEST_F(TypedKeysLaunchTest, AChangedElsewhereNoticeTakesNoTypedKey) {
  ASSERT_NO_FATAL_FAILURE(start({"autosaveEnabled=true", "autosaveDuration=1"}));
  const fs::path file = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  type("mine");
  ASSERT_TRUE(eventually([&] { return body_of(read_file(file)).ends_with("mine"); }, desktop_session_ceiling));
  type(" sent");
  another_program(file, "printf '\\nTHEIR LINE' >> \"$F\"");
  ASSERT_TRUE(logged_more("met another program's change", 0)) << "the autosave did not meet the change";
  type(" c01 c02 typed under the notice\nc03");
  ASSERT_TRUE(settled()) << "the notice was not drawn";
  type(" c04");
  const std::string typed = " c01 c02 typed under the notice\nc03 c04";
  // Every word typed is in a file: the note's or the copy its change was
  // kept beside.
  std::string all;
  ASSERT_TRUE(eventually(
      [&] {
        all.clear();
        for (const auto& each : markdown_files(notes())) all += read_file(each) + "\n";
        return holds(all, "c03 c04") && holds(all, "mine sent") && holds(all, "THEIR LINE");
      },
      desktop_session_ceiling))
      << all;
  EXPECT_TRUE(holds(all, typed)) << all;
  quit();
}

// The note's file copied by another program and the original renamed
// beside the copy: two files carry the note's id, and neither is taken for
// it nor for a deleted note. The user is asked which is the note, typing
// on meanwhile; the file picked takes the text, the other stays as it was,
// and the note's history is all there.
TEST_F(TypedKeysLaunchTest, ACopiedThenRenamedFileIsAskedAboutNeverDeleted) {
  ASSERT_NO_FATAL_FAILURE(start({"autosaveEnabled=false"}));
  const fs::path file = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  type("plan text");
  const std::string heading = "# " + file.stem().string() + "\n\n";
  ASSERT_EQ(saved_ending_with(file, "plan text"), heading + "plan text");
  const fs::path copy = file.parent_path() / "A copy.md";
  const fs::path renamed = file.parent_path() / "B renamed.md";
  fs::copy_file(file, copy);
  fs::rename(file, renamed);
  type(" typed on");
  ASSERT_TRUE(logged_more("asking which is the note", 0)) << "nobody was asked which file is the note";
  type(" and on");
  ASSERT_TRUE(settled()) << "the question was not drawn";
  EXPECT_EQ(logged("was deleted outside"), 0U) << "the note was taken for deleted";
  // A click on the renamed file's button, where the notice below the text
  // draws it in this window (1100 × 700): "A copy.md", "B renamed.md", Not Now.
  ASSERT_EQ(xdotool({"mousemove", "--window", window_, "942", "659", "click", "1"}).status, 0);
  ASSERT_TRUE(logged_more("as the user chose", 0)) << "no file was chosen";
  std::string note_id;
  for (const std::string& line : app_->lines()) {
    const auto at = line.find("Note ");
    if (holds(line, "as the user chose") && at != std::string::npos) {
      note_id = line.substr(at + 5, line.find(' ', at + 5) - at - 5);
    }
  }
  EXPECT_EQ(saved_ending_with(renamed, " typed on and on"), heading + "plan text typed on and on");
  EXPECT_EQ(body_of(read_file(copy)), heading + "plan text") << "the other file was written";
  quit();

  bridge::MarblewickCore core;
  ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
  auto versions = wait(core.get_note_versions(note_id));
  ASSERT_TRUE(versions) << versions.error().description();
  EXPECT_GE(versions->size(), 1U) << "the note's history is gone";
}

// The Version History window left open while the user types on in the
// editor: its Restore writes the older version, and the words typed since
// it opened are in no danger: they stay on screen and are kept as the
// conflict the user is shown, never thrown away.
TEST_F(TypedKeysLaunchTest, ARestoreFromAnOpenVersionHistoryKeepsWhatWasTypedSinceItOpened) {
  ASSERT_NO_FATAL_FAILURE(start({"autosaveEnabled=false"}));
  const fs::path file = new_note();
  type("first words");
  ASSERT_EQ(saved_ending_with(file, "first words"), "# Untitled\n\nfirst words");
  type(" second words");
  ASSERT_EQ(saved_ending_with(file, "second words"), "# Untitled\n\nfirst words second words");
  keys({"alt+w", "Down", "Return"});
  const std::string history = window_named("^Version History$");
  ASSERT_FALSE(history.empty()) << "Version History did not open";
  ASSERT_TRUE(settled());

  // Back in the editor, typing on.
  activate();
  keys({"ctrl+End"});
  type(" TYPED-AFTER-HISTORY-OPEN");
  ASSERT_EQ(xdotool({"windowactivate", "--sync", history}).status, 0);
  // The oldest version's Restore, then the confirmation's.
  ASSERT_EQ(xdotool({"mousemove", "--window", history, "373", "132", "click", "1"}).status, 0);
  ASSERT_TRUE(settled(history)) << "no confirmation";
  ASSERT_EQ(xdotool({"mousemove", "--window", history, "338", "304", "click", "1"}).status, 0);
  ASSERT_TRUE(logged_more("met a conflict", 0)) << "the typed words were not met as a conflict";
  EXPECT_EQ(body_of(read_file(file)), "# Untitled\n\n") << "the oldest version is the note's text";
  // Saved again and again, the same text meets the same conflict.
  activate();
  for (std::size_t met = 1; met <= 2; ++met) {
    keys({"ctrl+s"});
    ASSERT_TRUE(logged_more("met a conflict", met)) << "the save did not meet the conflict again";
  }
  quit();

  bridge::MarblewickCore core;
  ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
  auto conflicts = wait(core.get_unresolved_conflicts());
  ASSERT_TRUE(conflicts) << conflicts.error().description();
  ASSERT_EQ(conflicts->size(), 1U) << "one text unresolved, one conflict";
  EXPECT_TRUE(holds(conflicts->front().local_content, "first words second words TYPED-AFTER-HISTORY-OPEN"));
}

// A note chosen in the sidebar and typed into at once, before its editor
// has its text (a 4 MB note takes a second or two to open): every key goes
// into that note, in order, at its end, as after Ctrl+N; the note left
// before it keeps its text. A short note, open at once, likewise. Keys
// held that end in a space or a line break leave the caret in the text as
// it shows: the arrow keys and Tab pressed next move it or indent there.
// Chosen right after Ctrl+N, before the new note shows: the note chosen
// last is the one shown and takes the keys; the new note is made, empty.
struct ChosenCell {
  bool raw;
  bool big;
  std::string name = "";
  bool new_note_first = false;
  std::string held = "Typed at once\nand on the next line";
  std::vector<std::string> moves = {};
  std::string then = "";
  // What the note's text ends with after the typing.
  std::string ends = "Typed at once\nand on the next line";
  // Key names typed after Ctrl+N, before the click, in the same breath:
  // the new note's text below its title.
  std::vector<std::string> for_new_note = {};
  // Key names typed in the same breath as the click, before `held`: before
  // the note can show.
  std::vector<std::string> held_keys = {};
  // Right after the keys, the note left (the second row) chosen before
  // the chosen note shows, and `after_leaving` typed there.
  bool leave_at_once = false;
  std::string after_leaving = "";
  // The chosen note cannot be opened: a folder stands at its file's place.
  bool unreadable = false;
  // The chosen note's file opens only once every key was typed and taken
  // by the window: a note that opens slowly, however fast the machine.
  bool file_held = false;
};

class ChosenNoteTest : public TypedKeysLaunchTest, public ::testing::WithParamInterface<ChosenCell> {};

TEST_P(ChosenNoteTest, KeysTypedRightAfterChoosingANoteInTheSidebarReachItsText) {
  const ChosenCell cell = GetParam();
  // While `hold` stands, the application's opens of the file it names wait
  // (a shim the test builds and preloads); `hold`.held says one waited.
  const fs::path hold = home_.path() / "hold";
  if (cell.file_held) {
    const fs::path shim = home_.path() / "hold_opens_of.so";
    const auto compiler = program_on_path("cc");
    if (!compiler) GTEST_SKIP() << "no C compiler to build the shim";
    const ChildOutcome built =
        run_child(compiler->string(),
                  {"-shared", "-fPIC", "-o", shim.string(), MW_SOURCE_DIR "/tests/support/hold_opens_of.c", "-ldl"},
                  {.env = environment()});
    ASSERT_EQ(built.status, 0) << built.err;
    also_env_ = {{"LD_PRELOAD", shim.string()}, {"HOLD_OPENS_CONTROL", hold.string()}};
#if defined(__SANITIZE_ADDRESS__)
    // The shim is loaded before the sanitizer's runtime, which would
    // refuse to start.
    const char* options = std::getenv("ASAN_OPTIONS");
    also_env_["ASAN_OPTIONS"] = std::string(options ? options : "") + ":verify_asan_link_order=0";
#endif
  }
  ASSERT_NO_FATAL_FAILURE(
      start({"autosaveEnabled=false", std::string("defaultRawSourceMode=") + (cell.raw ? "true" : "false")}));
  const fs::path chosen = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  ASSERT_TRUE(settled());
  std::string body = "# " + chosen.stem().string() + "\n\nthe short one";
  if (cell.big) {
    body = "# Long\n\n";
    while (body.size() < 4U * 1024 * 1024) {
      body += "Line " + std::to_string(body.size()) + " of the long note, long enough to wrap.\n\n";
    }
    body += "The last line.";
    const std::size_t reloads = logged(reloaded);
    rewrite_body(chosen, body);
    ASSERT_TRUE(logged_more(reloaded, reloads)) << "the clean editor did not show the long text";
  } else {
    type("the short one");
    ASSERT_EQ(saved_ending_with(chosen, "the short one"), body);
  }
  const fs::path left = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 1)) << "the second note's file is not watched";
  ASSERT_TRUE(settled());
  type("left words");
  const std::string left_body = "# " + left.stem().string() + "\n\nleft words";
  ASSERT_EQ(saved_ending_with(left, "left words"), left_body);

  const std::size_t opened = logged("for other programs' writes");
  const auto before_new = markdown_files(notes());
  if (cell.unreadable) {
    ASSERT_TRUE(fs::remove(chosen));
    fs::create_directory(chosen);
  }
  // The first row: the note made first; after Ctrl+N in the same breath
  // (one xdotool run), before the new note can show.
  std::vector<std::string> choose{"mousemove", "--window", window_, "70", "129", "click", "1"};
  if (cell.new_note_first) {
    std::vector<std::string> made{"key", "--clearmodifiers", "--delay", "10", "ctrl+n"};
    made.insert(made.end(), cell.for_new_note.begin(), cell.for_new_note.end());
    choose.insert(choose.begin(), made.begin(), made.end());
  }
  if (!cell.held_keys.empty()) {
    choose.insert(choose.end(), {"key", "--clearmodifiers", "--delay", "10"});
    choose.insert(choose.end(), cell.held_keys.begin(), cell.held_keys.end());
  }
  if (cell.leave_at_once) choose.insert(choose.end(), {"mousemove", "--window", window_, "70", "166", "click", "1"});
  const auto shown_of = [&](const fs::path& file) {
    const std::string text = read_file(file);
    const auto id_at = text.find("id: \"") + 5;
    return "of note " + text.substr(id_at, text.find('"', id_at) - id_at) + " for other";
  };
  const std::string chosen_shown = cell.file_held ? shown_of(chosen) : "";
  const std::size_t chosen_shows = cell.file_held ? logged(chosen_shown) : 0;
  if (cell.file_held) write_file(hold, fs::canonical(chosen).string() + "\n");
  ASSERT_EQ(xdotool(choose).status, 0);
  // A capital first: a key with Shift types as well.
  type(cell.held);
  if (cell.leave_at_once) type(cell.after_leaving);
  if (cell.file_held) {
    const fs::path held = hold.string() + ".held";
    EXPECT_TRUE(eventually([&] { return fs::exists(held); }, desktop_session_ceiling))
        << "the chosen note's file was never opened";
    ASSERT_TRUE(took_what_was_sent("70", cell.leave_at_once ? "166" : "129")) << "the window took no mouse move";
    EXPECT_EQ(logged(chosen_shown), chosen_shows) << "the chosen note showed before its file opened";
    ASSERT_TRUE(fs::remove(hold));
  }
  if (cell.leave_at_once) {
    // The note left shown with what was typed there, as the user sees it
    // before saving it.
    ASSERT_TRUE(logged_more(shown_of(left), 0)) << "the note left did not open";
    ASSERT_TRUE(settled());
  }
  if (!cell.moves.empty()) {
    // The note's text shown, as the user sees it before the next keys.
    ASSERT_TRUE(logged_more("for other programs' writes", opened)) << "the chosen note did not open";
    ASSERT_TRUE(settled());
    keys(cell.moves);
    type(cell.then);
  }
  if (cell.unreadable) {
    // Kept where the user gets them back, byte for byte, and said so.
    const fs::path kept = config_dir() / "recovery";
    std::string found;
    EXPECT_TRUE(eventually(
        [&] {
          if (!fs::is_directory(kept)) return false;
          for (const auto& entry : fs::directory_iterator(kept)) found = read_file(entry.path());
          return found == cell.ends;
        },
        desktop_session_ceiling))
        << "the keys typed for the note that could not open are not kept: " << found;
    EXPECT_TRUE(fs::is_directory(chosen));
    EXPECT_EQ(body_of(read_file(left)), left_body) << "a key went into the note left";
    quit();
    return;
  }
  const std::string saved = saved_ending_with(chosen, cell.ends);
  EXPECT_EQ(saved.size(), body.size() + cell.ends.size());
  EXPECT_TRUE(saved == body + cell.ends) << "the keys did not land in order at the note's end: ..."
                                         << saved.substr(saved.size() > 300 ? saved.size() - 300 : 0);
  // The note left holds only what was typed after choosing it, saved by
  // one Ctrl+S, even pressed while those keys were still held for it.
  if (!cell.after_leaving.empty()) keys({"ctrl+s"});
  EXPECT_TRUE(eventually([&] { return body_of(read_file(left)) == left_body + cell.after_leaving; },
                         desktop_session_ceiling))
      << "the note left holds other keys: " << body_of(read_file(left));
  if (cell.new_note_first) {
    std::vector<fs::path> made;
    for (const auto& file : markdown_files(notes())) {
      if (std::ranges::find(before_new, file) == before_new.end()) made.push_back(file);
    }
    ASSERT_EQ(made.size(), 1U) << "Ctrl+N made no note, or more than one";
    // What was typed for it before the click, below its title; nothing else.
    std::string typed;
    for (const std::string& name : cell.for_new_note) typed += name == "space" ? " " : name;
    const std::string title = "# " + made.front().stem().string() + "\n\n";
    EXPECT_TRUE(eventually([&] { return body_of(read_file(made.front())) == title + typed; }, desktop_session_ceiling))
        << "the new note holds other keys: " << body_of(read_file(made.front()));
  }
  quit();
}

INSTANTIATE_TEST_SUITE_P(Views, ChosenNoteTest,
                         ::testing::Values(ChosenCell{true, true}, ChosenCell{false, true}, ChosenCell{true, false},
                                           ChosenCell{false, false},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "EndingInASpaceThenArrows",
                                                      .held = "Typed at once ",
                                                      .moves = {"Left", "Left"},
                                                      .then = "X",
                                                      .ends = "Typed at oncXe "},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "EndingInAListItemsSpaceThenTab",
                                                      .held = "Typed at once\n- item ",
                                                      .moves = {"Tab"},
                                                      .then = "X",
                                                      .ends = "Typed at once\n  - item X"},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "EndingInAReturnThenUp",
                                                      .held = "Typed at once\n",
                                                      .moves = {"Up"},
                                                      .then = "X",
                                                      .ends = "Typed at onceX\n"},
                                           ChosenCell{.raw = true, .big = false, .name = "AfterCtrlN", .new_note_first = true},
                                           ChosenCell{.raw = false, .big = false, .name = "AfterCtrlN", .new_note_first = true},
                                           ChosenCell{.raw = true, .big = true, .name = "AfterCtrlN", .new_note_first = true},
                                           ChosenCell{.raw = true,
                                                      .big = false,
                                                      .name = "AfterCtrlNAndKeysForIt",
                                                      .new_note_first = true,
                                                      .held = "",
                                                      .ends = "",
                                                      .for_new_note = {"N", "e", "w"}},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "AfterCtrlNAndKeysForIt",
                                                      .new_note_first = true,
                                                      .held = "",
                                                      .ends = "",
                                                      .for_new_note = {"N", "e", "w"}},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "AfterCtrlNAndKeysForItThenTyping",
                                                      .new_note_first = true,
                                                      .for_new_note = {"N", "e", "w"}},
                                           ChosenCell{.raw = true,
                                                      .big = true,
                                                      .name = "ThenAnotherAtOnce",
                                                      .held = "",
                                                      .ends = "Typed A",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "A"},
                                                      .leave_at_once = true},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "ThenAnotherAtOnceTypedInto",
                                                      .held = "",
                                                      .ends = "Typed A",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "A"},
                                                      .leave_at_once = true,
                                                      .after_leaving = " and in the other"},
                                           ChosenCell{.raw = true, .big = false, .name = "ThatCannotOpen", .unreadable = true},
                                           ChosenCell{.raw = false, .big = true, .name = "ThatCannotOpen", .unreadable = true},
                                           ChosenCell{.raw = true,
                                                      .big = true,
                                                      .name = "ArrowsWhileItOpens",
                                                      .held = "",
                                                      .ends = "TypeXd ",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "Left", "Left", "X"}},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "ArrowsWhileItOpens",
                                                      .held = "",
                                                      .ends = "TypeXd ",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "Left", "Left", "X"}},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "TabInAListWhileItOpens",
                                                      .held = "",
                                                      .ends = "a\n  - itemX ",
                                                      .held_keys = {"a", "Return", "minus", "space", "i", "t", "e", "m",
                                                                    "space", "Tab", "Left", "X"}},
                                           ChosenCell{.raw = false,
                                                      .big = true,
                                                      .name = "AfterCtrlNEndingInASpaceThenArrows",
                                                      .new_note_first = true,
                                                      .held = "Typed at once ",
                                                      .moves = {"Left", "Left"},
                                                      .then = "X",
                                                      .ends = "Typed at oncXe "},
                                           // The chosen note opens only after every key was
                                           // taken, however fast this machine opens a note.
                                           ChosenCell{.raw = true,
                                                      .big = false,
                                                      .name = "AfterCtrlNOpenedLast",
                                                      .new_note_first = true,
                                                      .file_held = true},
                                           ChosenCell{.raw = false,
                                                      .big = false,
                                                      .name = "AfterCtrlNOpenedLast",
                                                      .new_note_first = true,
                                                      .file_held = true},
                                           ChosenCell{.raw = true,
                                                      .big = false,
                                                      .name = "ThenAnotherAtOnceOpenedLast",
                                                      .held = "",
                                                      .ends = "Typed A",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "A"},
                                                      .leave_at_once = true,
                                                      .file_held = true},
                                           ChosenCell{.raw = false,
                                                      .big = false,
                                                      .name = "ThenAnotherAtOnceTypedIntoOpenedLast",
                                                      .held = "",
                                                      .ends = "Typed A",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "A"},
                                                      .leave_at_once = true,
                                                      .after_leaving = " and in the other",
                                                      .file_held = true},
                                           ChosenCell{.raw = true,
                                                      .big = false,
                                                      .name = "ArrowsWhileItOpensOpenedLast",
                                                      .held = "",
                                                      .ends = "TypeXd ",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "Left", "Left", "X"},
                                                      .file_held = true},
                                           ChosenCell{.raw = false,
                                                      .big = false,
                                                      .name = "ArrowsWhileItOpensOpenedLast",
                                                      .held = "",
                                                      .ends = "TypeXd ",
                                                      .held_keys = {"T", "y", "p", "e", "d", "space", "Left", "Left", "X"},
                                                      .file_held = true}),
                         [](const ::testing::TestParamInfo<ChosenCell>& info) {
                           return std::string(info.param.raw ? "Raw" : "Rendered") +
                                  (info.param.big ? "FourMegabytes" : "Short") + info.param.name;
                         });

// Keys typed in one breath with Ctrl+S and Ctrl+N while the note they are
// for is still opening (or still being made), no key after them: Ctrl+S
// saves every key typed before it, and after each further Ctrl+N the keys
// go to the last note, the one shown, each earlier one keeping what was
// typed between its Ctrl+N and the next.
struct HeldSaveCell {
  bool raw;
  std::string name;
  // Key names, typed right after choosing the 4 MB note (the first row) or,
  // for `new_notes`, with nothing chosen: in the same xdotool run.
  std::vector<std::string> breath;
  // What the chosen note's text then ends with, saved; or, for `new_notes`,
  // what each new note holds below its title, in the order made.
  std::vector<std::string> ends;
  bool new_notes = false;
};

class ChosenNoteHeldSaveTest : public TypedKeysLaunchTest, public ::testing::WithParamInterface<HeldSaveCell> {};

TEST_P(ChosenNoteHeldSaveTest, ASaveTypedWithHeldKeysHoldsThemAndASecondCtrlNTakesTheKeysAfterIt) {
  const HeldSaveCell cell = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      start({"autosaveEnabled=false", std::string("defaultRawSourceMode=") + (cell.raw ? "true" : "false")}));
  std::vector<std::string> breath{"key", "--clearmodifiers", "--delay", "10"};
  breath.insert(breath.end(), cell.breath.begin(), cell.breath.end());
  if (cell.new_notes) {
    const auto before = markdown_files(notes());
    ASSERT_EQ(xdotool(breath).status, 0);
    std::vector<fs::path> made;
    ASSERT_TRUE(eventually(
        [&] {
          made.clear();
          for (const auto& file : markdown_files(notes())) {
            if (std::ranges::find(before, file) == before.end()) made.push_back(file);
          }
          return made.size() == cell.ends.size();
        },
        desktop_session_ceiling))
        << "Ctrl+N did not make one note a press";
    // Made one after another, each under the next free name: "Untitled",
    // "Untitled 1", "Untitled 2".
    std::ranges::sort(made, [](const fs::path& one, const fs::path& two) {
      return one.stem().string().size() != two.stem().string().size()
                 ? one.stem().string().size() < two.stem().string().size()
                 : one < two;
    });
    const auto typed_below_title = [&](std::size_t at, const std::string& typed) {
      const fs::path file = made[at];
      return eventually([&] { return body_of(read_file(file)) == "# " + file.stem().string() + "\n\n" + typed; },
                        desktop_session_ceiling);
    };
    for (std::size_t at = 0; at < made.size(); ++at) {
      EXPECT_TRUE(typed_below_title(at, cell.ends[at]))
          << "note " << at << " made holds other keys, or they are not saved: " << body_of(read_file(made[at]));
    }
    // The last note made is the one shown: the next words go there.
    type(" more");
    keys({"ctrl+s"});
    EXPECT_TRUE(typed_below_title(made.size() - 1, cell.ends.back() + " more"))
        << "the words typed next went elsewhere: " << body_of(read_file(made.back()));
    for (std::size_t at = 0; at + 1 < made.size(); ++at) {
      EXPECT_TRUE(typed_below_title(at, cell.ends[at])) << body_of(read_file(made[at]));
    }
    quit();
    return;
  }
  const fs::path chosen = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 0)) << "the note's file is not watched";
  ASSERT_TRUE(settled());
  std::string body = "# Long\n\n";
  while (body.size() < 4U * 1024 * 1024) {
    body += "Line " + std::to_string(body.size()) + " of the long note, long enough to wrap.\n\n";
  }
  body += "The last line.";
  const std::size_t reloads = logged(reloaded);
  rewrite_body(chosen, body);
  ASSERT_TRUE(logged_more(reloaded, reloads)) << "the clean editor did not show the long text";
  const fs::path left = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 1)) << "the second note's file is not watched";
  ASSERT_TRUE(settled());
  type("left words");
  const std::string left_body = "# " + left.stem().string() + "\n\nleft words";
  ASSERT_EQ(saved_ending_with(left, "left words"), left_body);

  std::vector<std::string> choose{"mousemove", "--window", window_, "70", "129", "click", "1"};
  choose.insert(choose.end(), breath.begin(), breath.end());
  ASSERT_EQ(xdotool(choose).status, 0);
  // Saved by the Ctrl+S of the breath alone: no key is pressed after it.
  EXPECT_TRUE(eventually([&] { return body_of(read_file(chosen)) == body + cell.ends.front(); },
                         desktop_session_ceiling))
      << "the save did not hold every key typed before it: ..."
      << body_of(read_file(chosen)).substr(body.size() > 100 ? body.size() - 100 : 0);
  EXPECT_EQ(body_of(read_file(left)), left_body) << "a key went into the note left";
  quit();
}

INSTANTIATE_TEST_SUITE_P(
    Views, ChosenNoteHeldSaveTest,
    ::testing::Values(
        HeldSaveCell{.raw = true, .name = "Typed", .breath = {"T", "y", "p", "e", "d", "space", "A", "ctrl+s"},
                     .ends = {"Typed A"}},
        HeldSaveCell{.raw = false, .name = "Typed", .breath = {"T", "y", "p", "e", "d", "space", "A", "ctrl+s"},
                     .ends = {"Typed A"}},
        HeldSaveCell{.raw = true,
                     .name = "TypedWithArrows",
                     .breath = {"T", "y", "p", "e", "d", "Left", "Left", "X", "ctrl+s"},
                     .ends = {"TypXed"}},
        HeldSaveCell{.raw = false,
                     .name = "TypedWithArrows",
                     .breath = {"T", "y", "p", "e", "d", "Left", "Left", "X", "ctrl+s"},
                     .ends = {"TypXed"}},
        HeldSaveCell{.raw = true,
                     .name = "TwoNewNotes",
                     .breath = {"ctrl+n", "O", "n", "e", "ctrl+n", "T", "w", "o", "ctrl+s"},
                     .ends = {"One", "Two"},
                     .new_notes = true},
        HeldSaveCell{.raw = false,
                     .name = "TwoNewNotes",
                     .breath = {"ctrl+n", "O", "n", "e", "ctrl+n", "T", "w", "o", "ctrl+s"},
                     .ends = {"One", "Two"},
                     .new_notes = true},
        // A note opened while a later one is still being made takes no key:
        // the one between two Ctrl+N with nothing typed stays empty.
        HeldSaveCell{.raw = true,
                     .name = "ThreeNewNotes",
                     .breath = {"ctrl+n", "O", "n", "e", "ctrl+n", "ctrl+n", "T", "h", "r", "e", "e", "ctrl+s"},
                     .ends = {"One", "", "Three"},
                     .new_notes = true},
        HeldSaveCell{.raw = false,
                     .name = "ThreeNewNotes",
                     .breath = {"ctrl+n", "O", "n", "e", "ctrl+n", "ctrl+n", "T", "h", "r", "e", "e", "ctrl+s"},
                     .ends = {"One", "", "Three"},
                     .new_notes = true},
        HeldSaveCell{.raw = true,
                     .name = "FourNewNotes",
                     .breath = {"ctrl+n", "O", "n", "e", "ctrl+n", "T", "w", "o", "ctrl+n", "ctrl+n", "F", "o", "u",
                                "r", "ctrl+s"},
                     .ends = {"One", "Two", "", "Four"},
                     .new_notes = true},
        HeldSaveCell{.raw = false,
                     .name = "FourNewNotes",
                     .breath = {"ctrl+n", "O", "n", "e", "ctrl+n", "T", "w", "o", "ctrl+n", "ctrl+n", "F", "o", "u",
                                "r", "ctrl+s"},
                     .ends = {"One", "Two", "", "Four"},
                     .new_notes = true}),
    [](const ::testing::TestParamInfo<HeldSaveCell>& info) {
      return std::string(info.param.raw ? "Raw" : "Rendered") + info.param.name;
    });

// The notices that come up by themselves, each under what the user is doing
// as it shows, in either view.
enum class Notice { file_deleted, changed_elsewhere, failed_save, full_disk, restore_conflict };

struct NoticeCell {
  Notice notice;
  bool raw;
};

std::string cell_name(const ::testing::TestParamInfo<NoticeCell>& info) {
  static const std::map<Notice, std::string> names{{Notice::file_deleted, "FileDeleted"},
                                                   {Notice::changed_elsewhere, "ChangedElsewhere"},
                                                   {Notice::failed_save, "FailedSave"},
                                                   {Notice::full_disk, "FullDisk"},
                                                   {Notice::restore_conflict, "RestoreConflict"}};
  return names.at(info.param.notice) + (info.param.raw ? "Raw" : "Rendered");
}

class NoticeUnderTypingTest : public TypedKeysLaunchTest, public ::testing::WithParamInterface<NoticeCell> {
 protected:
  // Every note text the notebook keeps, wherever: the notes, copies kept
  // beside them, recovery files, conflict sides.
  [[nodiscard]] std::vector<std::string> kept_texts() const {
    std::vector<std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(config_dir())) {
      if (entry.is_regular_file() && entry.path().extension() == ".md") texts.push_back(read_file(entry.path()));
    }
    return texts;
  }
  // Raises the cell's notice over the note's `file`, typed in with its
  // first words saved, and waits until the application tells it.
  void raise(const fs::path& file) {
    switch (GetParam().notice) {
      case Notice::file_deleted:
        ASSERT_TRUE(fs::remove(file));
        ASSERT_TRUE(logged_more("was deleted outside", 0)) << "no notice";
        return;
      case Notice::changed_elsewhere:
        type(" sent");
        another_program(file, "printf '\\nTHEIR LINE' >> \"$F\"");
        ASSERT_TRUE(logged_more("met another program's change", 0)) << "the autosave did not meet the change";
        return;
      case Notice::failed_save:
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        type(" refused");
        ASSERT_TRUE(logged_more("tells an error", 0)) << "the autosave did not fail";
        return;
      case Notice::full_disk:
        disk_->fill();
        type(" refused");
        ASSERT_TRUE(logged_more("tells an error", 0)) << "the autosave did not fail";
        return;
      case Notice::restore_conflict: {
        type(" second words");
        ASSERT_EQ(saved_ending_with(file, "second words"), "# " + file.stem().string() + "\n\nkept words second words");
        keys({"alt+w", "Down", "Return"});
        const std::string history = window_named("^Version History$");
        ASSERT_FALSE(history.empty()) << "Version History did not open";
        ASSERT_TRUE(settled(history));
        activate();
        keys({"ctrl+End"});
        type(" typed before the restore");
        ASSERT_EQ(xdotool({"windowactivate", "--sync", history}).status, 0);
        // The oldest version's Restore, then the confirmation's.
        ASSERT_EQ(xdotool({"mousemove", "--window", history, "373", "132", "click", "1"}).status, 0);
        ASSERT_TRUE(settled(history)) << "no confirmation";
        ASSERT_EQ(xdotool({"mousemove", "--window", history, "338", "304", "click", "1"}).status, 0);
        ASSERT_TRUE(logged_more("met a conflict", 0)) << "the typed words were not met as a conflict";
        activate();
        return;
      }
    }
  }
  // What the cell's notice stood for goes away before the user leaves the
  // note, so that its text can be kept.
  void relieve(const fs::path& file) {
    if (GetParam().notice == Notice::failed_save) {
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    if (GetParam().notice == Notice::full_disk) disk_->free();
  }

  std::unique_ptr<SmallDisk> disk_;
};

// The notice shows as the user types letters, a Return, a list nested by
// Tab, Escape that closes a menu, and then clicks into another note and
// types there: every key lands in the text it was aimed at, none answers
// the notice, and the words typed under it are all kept, byte for byte.
TEST_P(NoticeUnderTypingTest, EveryKeyAndClickGoesWhereAimed) {
  const NoticeCell cell = GetParam();
  if (cell.notice == Notice::full_disk) {
    disk_ = std::make_unique<SmallDisk>(config_dir());
    if (!disk_->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  }
  const bool autosaves = cell.notice != Notice::file_deleted && cell.notice != Notice::restore_conflict;
  ASSERT_NO_FATAL_FAILURE(start({std::string("autosaveEnabled=") + (autosaves ? "true" : "false"), "autosaveDuration=1",
                                 std::string("defaultRawSourceMode=") + (cell.raw ? "true" : "false")}));
  // Each new note drawn before the first key: typing into a note as it
  // opens is the Ctrl+N test's.
  const fs::path other = new_note();
  ASSERT_TRUE(settled());
  type("other words");
  ASSERT_EQ(saved_ending_with(other, "other words"), "# " + other.stem().string() + "\n\nother words");
  const fs::path file = new_note();
  ASSERT_TRUE(logged_more("for other programs' writes", 1)) << "the note's file is not watched";
  ASSERT_TRUE(settled());
  type("kept words");
  ASSERT_EQ(saved_ending_with(file, "kept words"), "# " + file.stem().string() + "\n\nkept words");
  ASSERT_NO_FATAL_FAILURE(raise(file));
  ASSERT_TRUE(settled()) << "the notice was not drawn";

  type(" a01 letters\nline two\n- three\n");
  keys({"Tab"});
  type("- nested");
  keys({"alt+f"});
  ASSERT_TRUE(settled()) << "the menu was not drawn";
  keys({"Escape"});
  type(" after the menu");
  if (cell.notice == Notice::file_deleted) {
    EXPECT_FALSE(fs::exists(file)) << "a key answered the notice";
  }
  ASSERT_NO_FATAL_FAILURE(relieve(file));

  // A click on the other note in the sidebar (the first row), one into its
  // text, and words typed there.
  const std::size_t opened = logged("for other programs' writes");
  ASSERT_EQ(xdotool({"mousemove", "--window", window_, "70", "129", "click", "1"}).status, 0);
  ASSERT_TRUE(logged_more("for other programs' writes", opened)) << "the other note did not open:\n" << log_tail();
  ASSERT_TRUE(settled());
  ASSERT_EQ(xdotool({"mousemove", "--window", window_, "700", "300", "click", "1"}).status, 0);
  keys({"ctrl+End"});
  type(" and the next note's");
  EXPECT_EQ(saved_ending_with(other, "the next note's"),
            "# " + other.stem().string() + "\n\nother words and the next note's");
  quit();

  // The words typed under the notice, in one kept text: the list's last
  // item nested as the view nests it.
  const std::string typed = " a01 letters\nline two\n- three\n";
  bool found = false;
  std::string all;
  for (const std::string& text : kept_texts()) {
    all += text + "\n~~~~\n";
    const auto at = text.find(typed);
    if (at == std::string::npos) continue;
    const std::string rest = text.substr(at + typed.size());
    const std::string line = rest.substr(0, rest.find('\n'));
    found = found || (line.ends_with("- nested after the menu") && line != "- nested after the menu" &&
                      (!cell.raw || line == "\t- nested after the menu"));
  }
  EXPECT_TRUE(found) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoticeUnderTypingTest,
    ::testing::ValuesIn([] {
      std::vector<NoticeCell> cells;
      for (const Notice notice : {Notice::file_deleted, Notice::changed_elsewhere, Notice::failed_save,
                                  Notice::full_disk, Notice::restore_conflict}) {
        for (const bool raw : {true, false}) cells.push_back({notice, raw});
      }
      return cells;
    }()),
    cell_name);

}  // namespace typed_keys_launch
}  // namespace mw::test
