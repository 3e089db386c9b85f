// The desktop application as a person meets it: started on an X server of
// the test's own with a window manager, in a temporary home, driven with
// xdotool, looked at in a screenshot, and ended by the signals a logout, a
// shutdown and Ctrl+C send.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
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
#include "tests/support/holder_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// Runs `words` to its end.
ChildOutcome run(std::vector<std::string> words, const std::map<std::string, std::string>& env) {
  const std::string program = words.front();
  words.erase(words.begin());
  return run_child(program, words, {.env = env});
}

// Polls `done` until it holds or the X reports' deadline has passed.
template <class Done>
bool within_deadline(Done done) {
  return eventually(std::move(done), x11_report_deadline);
}

// The first note id (a UUID) in a note file's text.
std::string id_in(const std::string& text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::smatch found;
  return std::regex_search(text, found, uuid) ? found.str() : std::string();
}

// The notebook opened, as the application reports it.
bool notebook_open(const std::vector<std::string>& lines) {
  return std::ranges::any_of(lines, [](const std::string& line) {
    return line.find("Mirror source watcher initialized") != std::string::npos;
  });
}

class DesktopLaunchTest : public DesktopSession {
 protected:
  DesktopLaunchTest() : DesktopSession({"import"}) {}

  // Only Ctrl+S and the closing steps write a note.
  void switch_autosave_off() const;
  // The home's environment with the cache and runtime folders, where the
  // recovery folders elsewhere are, inside the configuration folder: on
  // its disk once a SmallDisk is mounted there.
  [[nodiscard]] std::map<std::string, std::string> recovery_on_the_notebooks_disk() const;
  // Ctrl+N in `window`: the new note's file once the note shows and the
  // window has settled, as a person waits before typing; empty otherwise.
  [[nodiscard]] fs::path new_note_shown(const std::string& window) const;
};

TEST_F(DesktopLaunchTest, CtrlNMakesANoteAndALinkFromASecondLaunchOpensIt) {
  auto app = std::make_unique<ReportingChild>(std::vector<std::string>{MW_DESKTOP}, environment());
  ASSERT_TRUE(app->wait_until(notebook_open)) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";

  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  const fs::path notes = config_dir() / "notes";
  ASSERT_TRUE(within_deadline([&] { return markdown_files(notes).size() == 1; })) << "Ctrl+N made no note";
  const fs::path made = markdown_files(notes).front();
  // The note opens: the window is named after it (the core's first name).
  EXPECT_EQ(window_named("^Untitled"), window);

  // A second note, then a second launch with a link to the first: it hands
  // the link to the running window, which opens that note, and exits.
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return markdown_files(notes).size() == 2; })) << "the second Ctrl+N made no note";
  ASSERT_TRUE(within_deadline([&] { return xdotool({"getwindowname", window}).out != "Untitled — Marblewick\n"; }));
  const std::string first_id = id_in(read_file(made));
  ASSERT_FALSE(first_id.empty()) << read_file(made);
  const ChildOutcome second = run({MW_DESKTOP, "marblewick://note/" + first_id}, environment());
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(within_deadline([&] { return xdotool({"getwindowname", window}).out == "Untitled — Marblewick\n"; }))
      << xdotool({"getwindowname", window}).out;

  const fs::path screenshot = home_.path() / "desktop.png";
  EXPECT_EQ(run({program_on_path("import")->string(), "-window", "root", screenshot.string()}, environment()).status, 0);
  EXPECT_GT(fs::exists(screenshot) ? fs::file_size(screenshot) : 0, 0U);
  if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) fs::copy_file(screenshot, keep, fs::copy_options::overwrite_existing);

  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  const ChildOutcome quit = xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"});
  ASSERT_EQ(quit.status, 0) << quit.out << quit.err;
  ASSERT_TRUE(within_deadline([&] { return app->has_exited(); })) << "Ctrl+Q did not quit";

  // Read back through the core, once the application let the notebook go.
  bridge::MarblewickCore core;
  ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
  auto root = wait(core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  auto listed = wait(core.list_notes(root->id));
  ASSERT_TRUE(listed) << listed.error().description();
  ASSERT_EQ(listed->size(), 2U);
  bool found = false;
  for (const auto& note : *listed) {
    found = found || read_file(made).find(note.id) != std::string::npos;
  }
  EXPECT_TRUE(found) << "the file's id block names a note of the notebook";
}

// The application with its standard error (where Qt's own messages go)
// read as its output, so the test sees every line it logs.
std::vector<std::string> desktop_with_all_output(const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> words{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", MW_DESKTOP};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// What the QML engine reports: a warning from a view file, a binding loop,
// an error of a component.
std::vector<std::string> qml_messages(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const auto& line : lines) {
    if (line.find(".qml") != std::string::npos || line.find("qml:") != std::string::npos ||
        line.find("QML") != std::string::npos || line.find("Binding loop") != std::string::npos) {
      found.push_back(line);
    }
  }
  return found;
}

// A window's own area on the root, from xdotool.
struct WindowArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// How many pixels two screenshots of one size differ in; -1 when they
// could not be compared.
long differing_pixels(const fs::path& a, const fs::path& b, const std::map<std::string, std::string>& env) {
  const auto compare = program_on_path("compare");
  if (!compare) return -1;
  // The count goes to the standard error; the status is 1 when they differ.
  const ChildOutcome compared = run({compare->string(), "-metric", "AE", a.string(), b.string(), "null:"}, env);
  if (compared.status > 1 || compared.err.empty()) return -1;
  try {
    return std::stol(compared.err);
  } catch (...) {
    return -1;
  }
}

// The window's page settled, as a person sees it before typing: two shots,
// `still` and then `now`, alike but for a blinking caret.
bool window_settles(const std::string& window, const fs::path& still, const fs::path& now,
                    const std::map<std::string, std::string>& env) {
  const auto shoot = [&](const fs::path& shot) {
    return run({program_on_path("import")->string(), "-window", window, shot.string()}, env).status == 0;
  };
  return within_deadline([&] {
    if (!shoot(still) || !shoot(now)) return false;
    const long apart = differing_pixels(still, now, env);
    return apart >= 0 && apart < 100;
  });
}

// The three signals end the application as Quit does: a line typed into
// the open note and never saved is in the note's file once it has gone,
// and it exits as after Quit. Autosave is off, so only the closing steps
// can have written it.
TEST_F(DesktopLaunchTest, TermHupAndIntQuitAsQuitDoesAndTheTypedLineIsInTheNotesFile) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  fs::create_directories(home_.path() / "xdg" / "marblewick");
  std::ofstream(home_.path() / "xdg" / "marblewick" / "desktop.ini") << "[General]\nautosaveEnabled=false\n";
  struct Case {
    int signal;
    const char* name;
    const char* line;
  } const cases[] = {
      {SIGTERM, "TERM", "Typed before TERM"},
      {SIGHUP, "HUP", "Typed before HUP"},
      {SIGINT, "INT", "Typed before INT"},
  };
  const fs::path notes = config_dir() / "notes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = markdown_files(notes);
    ReportingChild app({MW_DESKTOP}, environment());
    ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
    const std::string window = window_named("Marblewick$");
    ASSERT_FALSE(window.empty()) << "no main window";
    ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
    ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
    fs::path made;
    ASSERT_TRUE(within_deadline([&] {
      for (const auto& file : markdown_files(notes)) {
        if (std::ranges::find(before, file) == before.end()) made = file;
      }
      return !made.empty();
    })) << "Ctrl+N made no note";
    const std::string made_text = read_file(made);
    ASSERT_TRUE(within_deadline([&] { return xdotool({"getwindowname", window}).out.starts_with("Untitled"); }));

    // Into the editor's text, below the heading the note starts with.
    ASSERT_EQ(xdotool({"mousemove", "--window", window, "600", "300", "click", "1"}).status, 0);
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+End"}).status, 0);
    // The editor's page, settled: two shots alike but for a blinking caret.
    const fs::path still = home_.path() / "still.png";
    const fs::path now = home_.path() / "now.png";
    const auto shoot = [&](const fs::path& shot) {
      return run({program_on_path("import")->string(), "-window", window, shot.string()}, environment()).status == 0;
    };
    ASSERT_TRUE(within_deadline([&] {
      if (!shoot(still) || !shoot(now)) return false;
      const long apart = differing_pixels(still, now, environment());
      return apart >= 0 && apart < 100;
    })) << "the window did not settle";
    ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
    ASSERT_EQ(xdotool({"type", "--delay", "20", c.line}).status, 0);
    // Drawn means typed into the note.
    EXPECT_TRUE(within_deadline([&] { return shoot(now) && differing_pixels(still, now, environment()) > 400; }))
        << "the line was not drawn";
    ASSERT_EQ(read_file(made), made_text) << "nothing saved the line before the signal";

    ASSERT_EQ(::kill(app.pid(), c.signal), 0);
    ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << c.name << " did not end the application";
    EXPECT_EQ(app.exit_code(), std::optional<int>(0)) << "ended as Quit ends it\n" << app.errors();
    EXPECT_NE(read_file(made).find(c.line), std::string::npos) << read_file(made);
    EXPECT_TRUE(std::ranges::any_of(app.lines(), [&](const std::string& line) {
      return line.find(std::string("Received SIG") + c.name + "; quitting") != std::string::npos;
    }));
  }
}

// A line the application logged.
bool logged(const std::vector<std::string>& lines, std::string_view words) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(words) != std::string::npos; });
}

// The note Ctrl+N makes in `notes`, once there; empty when none came.
fs::path made_by_ctrl_n(const fs::path& notes, const std::vector<fs::path>& before) {
  fs::path made;
  within_deadline([&] {
    for (const auto& file : markdown_files(notes)) {
      if (std::ranges::find(before, file) == before.end()) made = file;
    }
    return !made.empty();
  });
  return made;
}

void DesktopLaunchTest::switch_autosave_off() const {
  fs::create_directories(home_.path() / "xdg" / "marblewick");
  std::ofstream(home_.path() / "xdg" / "marblewick" / "desktop.ini") << "[General]\nautosaveEnabled=false\n";
}

std::map<std::string, std::string> DesktopLaunchTest::recovery_on_the_notebooks_disk() const {
  auto env = environment();
  env["XDG_CACHE_HOME"] = (config_dir() / "cache").string();
  env["XDG_RUNTIME_DIR"] = (config_dir() / "run").string();
  fs::create_directories(config_dir() / "cache");
  fs::create_directories(config_dir() / "run");
  ::chmod((config_dir() / "run").c_str(), 0700);
  return env;
}

fs::path DesktopLaunchTest::new_note_shown(const std::string& window) const {
  if (xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status != 0) return {};
  const fs::path made = made_by_ctrl_n(config_dir() / "notes", {});
  if (made.empty()) return {};
  if (!within_deadline([&] { return xdotool({"getwindowname", window}).out.starts_with("Untitled"); })) return {};
  if (!window_settles(window, home_.path() / "still.png", home_.path() / "now.png", environment())) return {};
  return made;
}

// The keys alone: a new note takes what is typed at once, and so does the
// rendered mode after Focus Editor; Ctrl+End there reaches the last line.
// Autosave is off: Ctrl+S writes what reached the editor.
TEST_F(DesktopLaunchTest, TheKeysTypedAfterCtrlNAndInRenderedModeReachTheNote) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  switch_autosave_off();
  ReportingChild app(desktop_with_all_output(), environment());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  const fs::path made = new_note_shown(window);
  ASSERT_FALSE(made.empty()) << "Ctrl+N showed no new note";
  ASSERT_EQ(xdotool({"type", "--delay", "30", "typed at once"}).status, 0);
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+s"}).status, 0);
  EXPECT_TRUE(within_deadline([&] { return read_file(made).find("typed at once") != std::string::npos; }))
      << read_file(made);

  // Rendered mode, the focus taken to the sidebar and given back by
  // Focus Editor; Ctrl+End, then a new line at the note's end.
  for (const char* key : {"ctrl+p", "ctrl+0", "ctrl+shift+e", "ctrl+End", "Return"}) {
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "--delay", "200", key}).status, 0) << key;
  }
  ASSERT_EQ(xdotool({"type", "--delay", "30", "rendered line"}).status, 0);
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+s"}).status, 0);
  EXPECT_TRUE(within_deadline([&] {
    const std::string text = read_file(made);
    const auto first = text.find("typed at once");
    const auto second = text.find("rendered line");
    return first != std::string::npos && second != std::string::npos && second > first;
  })) << read_file(made);

  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit";
  EXPECT_TRUE(qml_messages(app.lines()).empty()) << qml_messages(app.lines()).front();
}

// A note whose file another program deleted, as its user meets it: the
// watcher's offer writes the text as the file again (Save as New File, by
// the keys), and a note opened after its file went shows the same offer,
// whose Remove Note takes the note out of the notebook.
TEST_F(DesktopLaunchTest, ANoteWhoseFileAnotherProgramDeletedIsWrittenAgainOrRemoved) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  switch_autosave_off();
  ReportingChild app(desktop_with_all_output(), environment());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  const fs::path made = new_note_shown(window);
  ASSERT_FALSE(made.empty()) << "Ctrl+N showed no new note";
  ASSERT_EQ(xdotool({"type", "--delay", "30", "kept words"}).status, 0);
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+s"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return read_file(made).find("kept words") != std::string::npos; }));
  const std::string id = id_in(read_file(made));
  ASSERT_FALSE(id.empty()) << read_file(made);
  const std::string offered = "The file of note " + id + " was deleted outside";
  const auto offers = [&](const std::vector<std::string>& lines) {
    return std::ranges::count_if(lines, [&](const std::string& line) { return line.find(offered) != std::string::npos; });
  };
  ASSERT_TRUE(fs::remove(made));
  ASSERT_TRUE(app.wait_until([&](const auto& lines) { return offers(lines) == 1; })) << "no offer";
  // The notice's own chord for Save as New File, which no typing makes.
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+shift+Return"}).status, 0);
  EXPECT_TRUE(within_deadline([&] { return read_file(made).find("kept words") != std::string::npos; }))
      << "the text is not the note's file again";
  EXPECT_NE(read_file(made).find(id), std::string::npos) << read_file(made);

  // Another note opens; the first one's file goes again, and a link opens it.
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  ASSERT_FALSE(made_by_ctrl_n(config_dir() / "notes", {made}).empty()) << "the second Ctrl+N made no note";
  ASSERT_TRUE(fs::remove(made));
  const ChildOutcome second = run({MW_DESKTOP, "marblewick://note/" + id}, environment());
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  ASSERT_TRUE(app.wait_until([&](const auto& lines) { return offers(lines) == 2; })) << "no offer at the opening";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  // A click on its Remove Note, where the notice below the text draws it
  // in this window (1100 × 700): Save as New File, Remove Note, Not Now.
  ASSERT_TRUE(within_deadline([&] {
    return xdotool({"mousemove", "--window", window, "946", "658", "click", "1"}).status == 0 &&
           xdotool({"getwindowname", window}).out == "Marblewick\n";
  })) << xdotool({"getwindowname", window}).out;
  // The removed note closes: the window is named after no note.
  EXPECT_TRUE(within_deadline([&] { return xdotool({"getwindowname", window}).out == "Marblewick\n"; }))
      << xdotool({"getwindowname", window}).out;

  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit";
  EXPECT_TRUE(qml_messages(app.lines()).empty()) << qml_messages(app.lines()).front();
  bridge::MarblewickCore core;
  ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
  auto root = wait(core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  auto listed = wait(core.list_notes(root->id));
  ASSERT_TRUE(listed) << listed.error().description();
  ASSERT_EQ(listed->size(), 1U) << "Remove Note took the note out";
  EXPECT_NE(listed->front().id, id);
}

// The .md files in `folder`.
std::vector<fs::path> kept_texts(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code failed;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    if (it->path().extension() == ".md") found.push_back(it->path());
  }
  return found;
}

// With the disk full and the note's file unwritable, Ctrl+Q keeps the
// text in a recovery folder on another file system and ends, as the
// closing save would; the window waits for no answer.
TEST_F(DesktopLaunchTest, AFullDiskQuitKeepsTheTextInARecoveryFolderElsewhere) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  SmallDisk disk(config_dir());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  switch_autosave_off();
  ReportingChild app(desktop_with_all_output(), environment());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  const fs::path made = new_note_shown(window);
  ASSERT_FALSE(made.empty()) << "Ctrl+N showed no new note";
  ASSERT_EQ(xdotool({"type", "--delay", "30", "kept beside a full disk"}).status, 0);

  disk.fill();
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit";
  EXPECT_EQ(app.exit_code(), std::optional<int>(0)) << app.errors();
  EXPECT_FALSE(logged(app.lines(), "Quit waits"));
  const auto kept = kept_texts(home_.path() / ".cache" / "marblewick" / "recovery");
  ASSERT_EQ(kept.size(), 1U) << "the text is in no file";
  EXPECT_NE(read_file(kept.front()).find("kept beside a full disk"), std::string::npos) << read_file(kept.front());
}

// With every recovery folder on the notebook's full disk, neither the note
// nor any of them can take the text: Ctrl+Q leaves the window up and says
// why; Cancel keeps the text in the editor, and once there is room again
// Quit saves it and ends.
TEST_F(DesktopLaunchTest, AFullDiskStopsTheQuitAndTheTextIsSavedOnceThereIsRoom) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  SmallDisk disk(config_dir());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  switch_autosave_off();
  ReportingChild app(desktop_with_all_output(), recovery_on_the_notebooks_disk());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  const fs::path made = new_note_shown(window);
  ASSERT_FALSE(made.empty()) << "Ctrl+N showed no new note";
  ASSERT_EQ(xdotool({"type", "--delay", "30", "kept through a full disk"}).status, 0);

  disk.fill();
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(app.wait_until([](const auto& lines) { return logged(lines, "Quit waits"); })) << "the quit did not wait";
  EXPECT_FALSE(app.has_exited());
  EXPECT_TRUE(logged(app.lines(), "No space left on device") || logged(app.lines(), "disk is full"));
  // Cancel has the keys first.
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "space"}).status, 0);

  disk.free();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit once there was room";
  EXPECT_EQ(app.exit_code(), std::optional<int>(0)) << app.errors();
  EXPECT_NE(read_file(made).find("kept through a full disk"), std::string::npos) << read_file(made);
}

// How many lines the application logged with `words` in them.
std::size_t times_logged(const std::vector<std::string>& lines, std::string_view words) {
  return static_cast<std::size_t>(
      std::ranges::count_if(lines, [&](const std::string& line) { return line.find(words) != std::string::npos; }));
}

// Ctrl+Q in each of the other windows takes the main window's Quit: on a
// full disk the quit waits and says why, each time; Cancel keeps the text,
// which is saved once there is room again.
TEST_F(DesktopLaunchTest, CtrlQInEveryOtherWindowWaitsOnAFullDiskAsTheMainWindowsQuitDoes) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  SmallDisk disk(config_dir());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  switch_autosave_off();
  ReportingChild app(desktop_with_all_output(), recovery_on_the_notebooks_disk());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string main_window = window_named("^Marblewick$");
  ASSERT_FALSE(main_window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
  const fs::path made = new_note_shown(main_window);
  ASSERT_FALSE(made.empty()) << "Ctrl+N showed no new note";
  // Version History opens only once the edits before it are written, so
  // it is opened while there is room; the text typed after it stays unsaved.
  ASSERT_EQ(xdotool({"type", "--delay", "30", "written first"}).status, 0);
  for (const char* key : {"alt+w", "Down", "Return"}) {
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "--delay", "150", key}).status, 0) << key;
  }
  ASSERT_FALSE(window_named("^Version History$").empty()) << "Version History did not open";
  EXPECT_TRUE(within_deadline([&] { return read_file(made).find("written first") != std::string::npos; }))
      << read_file(made);
  ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
  ASSERT_EQ(xdotool({"type", "--delay", "30", " kept from every window"}).status, 0);
  disk.fill();

  struct Opening {
    const char* title;
    std::vector<std::string> keys;
    // What shows first and is answered before the quit (Teams, signed
    // out, says so in an alert that holds the window's keys).
    bool answers_an_alert = false;
  };
  const std::vector<Opening> openings{
      // Open already.
      {"Version History", {}},
      {"Note Info", {"alt+w", "Down", "Down", "Return"}},
      {"Tags", {"alt+w", "Down", "Down", "Down", "Return"}},
      {"File Mirrors", {"alt+w", "Down", "Down", "Down", "Down", "Down", "Return"}},
      {"Teams", {"alt+w", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}, true},
      {"Ping Notifications", {"alt+w", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}},
      {"Discover Files", {"ctrl+shift+d"}},
      {"Import from Obsidian", {"ctrl+shift+i"}},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.title);
    const std::size_t waits_before = times_logged(app.lines(), "Quit waits");
    ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
    for (const auto& key : opening.keys) {
      ASSERT_EQ(xdotool({"key", "--clearmodifiers", "--delay", "150", key}).status, 0);
    }
    const std::string window = window_named("^" + std::string(opening.title) + "$");
    ASSERT_FALSE(window.empty()) << "the window did not open";
    ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
    if (opening.answers_an_alert) {
      ASSERT_TRUE(window_settles(window, home_.path() / "still.png", home_.path() / "now.png", environment()));
      ASSERT_EQ(xdotool({"key", "--clearmodifiers", "Escape"}).status, 0);
    }
    ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
    ASSERT_TRUE(app.wait_until([&](const auto& lines) { return times_logged(lines, "Quit waits") > waits_before; }))
        << "the quit did not wait";
    ASSERT_FALSE(app.has_exited()) << "the application ended with the text in no file";
    // Cancel has the keys first.
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "space"}).status, 0);
  }

  disk.free();
  ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", main_window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit once there was room";
  EXPECT_EQ(app.exit_code(), std::optional<int>(0)) << app.errors();
  EXPECT_NE(read_file(made).find("kept from every window"), std::string::npos) << read_file(made);
}

// A logout's SIGTERM with the notebook's disk full: neither the note nor
// recovery/ beside it can take the text, so it goes to the cache folder on
// another file system, readable by this user only; the next start offers
// it, and Restore makes a note of it.
TEST_F(DesktopLaunchTest, SigtermOnAFullDiskKeepsTheTextElsewhereAndTheNextStartOffersIt) {
  if (!program_on_path("compare")) GTEST_SKIP() << "compare is not installed";
  SmallDisk disk(config_dir());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  switch_autosave_off();
  const fs::path elsewhere = home_.path() / ".cache" / "marblewick" / "recovery";
  {
    ReportingChild app(desktop_with_all_output(), environment());
    ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
    const std::string window = window_named("^Marblewick$");
    ASSERT_FALSE(window.empty()) << "no main window";
    ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
    const fs::path made = new_note_shown(window);
    ASSERT_FALSE(made.empty()) << "Ctrl+N showed no new note";
    ASSERT_EQ(xdotool({"type", "--delay", "30", "kept through a logout"}).status, 0);
    disk.fill();
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "TERM did not end the application";
    EXPECT_TRUE(kept_texts(config_dir() / "recovery").empty());
  }
  const auto kept = kept_texts(elsewhere);
  ASSERT_EQ(kept.size(), 1U) << "the text is in no file";
  EXPECT_NE(read_file(kept.front()).find("kept through a logout"), std::string::npos) << read_file(kept.front());
  struct stat status {};
  ASSERT_EQ(::stat(kept.front().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600U);

  disk.free();
  const auto before = markdown_files(config_dir() / "notes");
  ReportingChild again(desktop_with_all_output(), environment());
  ASSERT_TRUE(again.wait_until([](const auto& lines) { return logged(lines, "Unsaved text kept at the last close"); }))
      << "the kept text was not offered";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  // The offer came up by itself, a notice that takes no key: its chord
  // answers Restore.
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+shift+r"}).status, 0);
  fs::path restored;
  EXPECT_TRUE(within_deadline([&] {
    for (const auto& file : markdown_files(config_dir() / "notes")) {
      if (std::ranges::find(before, file) == before.end() &&
          read_file(file).find("kept through a logout") != std::string::npos) {
        restored = file;
      }
    }
    return !restored.empty();
  })) << "Restore made no note of the text";
  EXPECT_TRUE(within_deadline([&] { return kept_texts(elsewhere).empty(); })) << "the kept copy is still offered";
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return again.has_exited(); })) << "Ctrl+Q did not quit";
}

// The colour at (x, y) of a PNG, as ImageMagick names it ("srgb(27,27,27)").
std::string pixel_at(const fs::path& png, int x, int y, const std::map<std::string, std::string>& env) {
  const auto convert = program_on_path("convert");
  if (!convert) return {};
  const ChildOutcome read = run({convert->string(), png.string(), "-format",
                             "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
                            env);
  return read.out;
}

TEST_F(DesktopLaunchTest, TheKitGalleryTakesEachThemesColours) {
  auto gallery = std::make_unique<ReportingChild>(std::vector<std::string>{MW_DESKTOP, "--kit-gallery"}, environment());
  const std::string window = window_named("^Marblewick Kit$");
  ASSERT_FALSE(window.empty()) << "no gallery window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  struct Case {
    const char* key;
    const char* theme;
    const char* background;
    const char* primary;
  } const cases[] = {
      {"2", "midnight", "srgb(13,17,23)", "srgb(123,159,255)"},
      {"3", "forest", "srgb(26,36,32)", "srgb(90,180,100)"},
      {"1", "dark", "srgb(27,27,27)", "srgb(235,210,85)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    ASSERT_EQ(xdotool({"key", "--window", window, c.key}).status, 0);
    const fs::path shot = home_.path() / (std::string(c.theme) + ".png");
    // The new colours are drawn on the next frame: look until they are.
    std::string background;
    std::string pill;
    within_deadline([&] {
      if (run({program_on_path("import")->string(), "-window", window, shot.string()}, environment()).status != 0) {
        return false;
      }
      background = pixel_at(shot, 8, 620, environment());
      pill = pixel_at(shot, 1240 - 16 - 50, 16 + 12, environment());
      return background == c.background && pill == c.primary;
    });
    EXPECT_EQ(background, c.background);
    EXPECT_EQ(pill, c.primary);
    if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) {
      fs::copy_file(shot, std::string(keep) + "." + c.theme + ".png", fs::copy_options::overwrite_existing);
    }
  }
  // The choice is this machine's, kept for the next start.
  EXPECT_NE(read_file(home_.path() / "xdg/marblewick/desktop.ini").find("marblewick.theme=dark"), std::string::npos);
}

// Every window of the main menu opened as a user would, from the keys:
// each opens whole on the 1280 x 800 screen, over the main window, and the
// session's log holds no message from the QML engine.
TEST_F(DesktopLaunchTest, EveryWindowOfTheMenuOpensOnScreenAndNothingWarns) {
  ReportingChild app(desktop_with_all_output(), environment());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string main_window = window_named("^Marblewick$");
  ASSERT_FALSE(main_window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
  // A note, so that the note windows show one.
  ASSERT_EQ(xdotool({"key", "--window", main_window, "--clearmodifiers", "ctrl+n"}).status, 0);
  ASSERT_FALSE(window_named("^Untitled").empty()) << "Ctrl+N opened no note";

  const auto area_of = [&](const std::string& window) {
    WindowArea area;
    const ChildOutcome shown = xdotool({"getwindowgeometry", "--shell", window});
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
      const auto equals = line.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = line.substr(0, equals);
      const int value = std::atoi(line.c_str() + equals + 1);
      if (key == "X") area.x = value;
      if (key == "Y") area.y = value;
      if (key == "WIDTH") area.width = value;
      if (key == "HEIGHT") area.height = value;
    }
    return area;
  };
  const WindowArea main_area = area_of(main_window);

  struct Opening {
    const char* title;
    // The keys that open it, from the main window.
    std::vector<std::string> keys;
  };
  const std::vector<Opening> openings{
      {"Version History", {"alt+w", "Down", "Return"}},
      {"Note Info", {"alt+w", "Down", "Down", "Return"}},
      {"Tags", {"alt+w", "Down", "Down", "Down", "Return"}},
      {"Workspaces", {"alt+w", "Down", "Down", "Down", "Down", "Return"}},
      {"File Mirrors", {"alt+w", "Down", "Down", "Down", "Down", "Down", "Return"}},
      {"Teams", {"alt+w", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}},
      {"Ping Notifications", {"alt+w", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}},
      {"Discover Files", {"ctrl+shift+d"}},
      {"Import from Obsidian", {"ctrl+shift+i"}},
  };
  for (const auto& opening : openings) {
    SCOPED_TRACE(opening.title);
    ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
    for (const auto& key : opening.keys) {
      // The menu takes its keys once it is up: one key at a time.
      ASSERT_EQ(xdotool({"key", "--clearmodifiers", "--delay", "150", key}).status, 0);
    }
    const std::string window = window_named("^" + std::string(opening.title) + "$");
    ASSERT_FALSE(window.empty()) << "the window did not open";
    WindowArea area;
    // Placed once it is mapped: read until the window manager has it.
    EXPECT_TRUE(within_deadline([&] {
      area = area_of(window);
      return area.width > 0 && area.x >= 0 && area.y >= 0 && area.x + area.width <= 1280 &&
             area.y + area.height <= 800;
    })) << area.x << "," << area.y << " " << area.width << "x" << area.height;
    // Over the main window, not in a corner of the screen.
    const int centre_x = area.x + area.width / 2;
    const int centre_y = area.y + area.height / 2;
    EXPECT_NEAR(centre_x, main_area.x + main_area.width / 2, 40);
    EXPECT_NEAR(centre_y, main_area.y + main_area.height / 2, 80);
  }

  // Settings, from the menu's shortcut: every pane is made on entry.
  ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "ctrl+comma"}).status, 0);
  EXPECT_FALSE(window_named("^Account ").empty()) << "no settings";
  // Each pane in turn, by a click on its tab in the sidebar's list.
  const std::vector<std::string> panes{"General", "Appearance", "Security", "Dictation", "Mirrors",
                                       "Sync",    "Teams",      "About"};
  // A click that lands while the list is still being laid out on entry is
  // lost, as it would be for a user, who clicks again: so does the test,
  // until the pane's title shows.
  for (std::size_t pane = 0; pane < panes.size(); ++pane) {
    const int y = 145 + 37 * static_cast<int>(pane + 1);
    EXPECT_TRUE(within_deadline([&] {
      if (xdotool({"mousemove", "--window", main_window, "70", std::to_string(y), "click", "1"}).status != 0) {
        return false;
      }
      const ChildOutcome shown = xdotool({"search", "--onlyvisible", "--name", "^" + panes[pane] + " "});
      return shown.status == 0 && !shown.out.empty();
    })) << panes[pane] << " not shown";
  }

  ASSERT_EQ(xdotool({"windowactivate", "--sync", main_window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", main_window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit";
  const auto lines = app.lines();
  const auto messages = qml_messages(lines);
  std::string shown;
  for (const auto& message : messages) shown += message + "\n";
  EXPECT_TRUE(messages.empty()) << shown;
}

// A note renamed with the keys alone: the sidebar given the keys, the note
// marked with the arrows, its menu opened with Shift+F10, Rename chosen with
// the arrows and Return, the name typed over the old one, Return.
TEST_F(DesktopLaunchTest, ANoteIsRenamedWithTheKeysAlone) {
  ReportingChild app(desktop_with_all_output(), environment());
  ASSERT_TRUE(app.wait_until(notebook_open)) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  const fs::path notes = config_dir() / "notes";
  ASSERT_TRUE(within_deadline([&] { return markdown_files(notes).size() == 1; })) << "Ctrl+N made no note";
  ASSERT_FALSE(window_named("^Untitled").empty());

  // Focus Sidebar; Down marks the one note; in its menu Down goes over Pin
  // to Top, Keep Local, Tags, Workspaces, Share to Team, Version History and
  // Info to Rename.
  for (const char* key : {"ctrl+0", "Down", "shift+F10", "Down", "Down", "Down", "Down", "Down", "Down", "Down",
                          "Down", "Return"}) {
    ASSERT_EQ(xdotool({"key", "--clearmodifiers", "--delay", "200", key}).status, 0) << key;
  }
  ASSERT_EQ(xdotool({"type", "--delay", "50", "groceries.md"}).status, 0);
  ASSERT_EQ(xdotool({"key", "--clearmodifiers", "Return"}).status, 0);

  // The open note's window takes its new name once the rename is through;
  // then quit and read the notebook back.
  EXPECT_TRUE(within_deadline([&] { return xdotool({"search", "--name", "groceries"}).status == 0; }))
      << xdotool({"getwindowname", window}).out;
  bridge::MarblewickCore core;
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit";
  ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
  auto root = wait(core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  auto listed = wait(core.list_notes(root->id));
  ASSERT_TRUE(listed) << listed.error().description();
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ(listed->front().name, "groceries.md");
}

// Another program holding the notebook: the window says so; Escape ends
// the application with status 0; started again, Return tries again once the
// holder is gone and the notebook opens.
TEST_F(DesktopLaunchTest, ANotebookHeldElsewhereShowsTheLockedScreen) {
  const auto shown = [](const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](const std::string& line) {
      return line.find("held by another program") != std::string::npos;
    });
  };
  fs::create_directories(config_dir());
  HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  ASSERT_GT(holder.pid(), 0);
  {
    ReportingChild app({MW_DESKTOP}, environment());
    ASSERT_TRUE(app.wait_until(shown)) << "no locked screen";
    const std::string window = window_named("^Marblewick$");
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
    // Drawn in the theme's background once its first frame is up.
    const fs::path shot = home_.path() / "locked.png";
    EXPECT_TRUE(within_deadline([&] {
      return run({program_on_path("import")->string(), "-window", window, shot.string()}, environment()).status == 0 &&
             pixel_at(shot, 4, 120, environment()) == "srgb(27,27,27)";
    }));
    if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) {
      fs::copy_file(shot, std::string(keep) + ".locked.png", fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(xdotool({"key", "--window", window, "Escape"}).status, 0);
    ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Escape did not end it";
    EXPECT_EQ(app.exit_code(), 0) << app.errors();
  }

  ReportingChild app({MW_DESKTOP}, environment());
  ASSERT_TRUE(app.wait_until(shown)) << "no locked screen";
  ASSERT_TRUE(holder.release());
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "Return"}).status, 0);
  EXPECT_TRUE(app.wait_until(notebook_open)) << "Return did not open the notebook";

  // The locked screen gone, Escape is the window's again and quits nothing:
  // a Ctrl+N after it still makes a note.
  ASSERT_EQ(xdotool({"key", "--window", window, "Escape"}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  EXPECT_TRUE(within_deadline([&] { return markdown_files(config_dir() / "notes").size() == 1; }))
      << "the window took no keys after Escape";
  EXPECT_FALSE(app.has_exited()) << "Escape quit the application";
}

// Settings opened behind the locked screen, then Retry once the holder is
// gone: the panes are laid out as the notebook opens, and nothing warns.
TEST_F(DesktopLaunchTest, SettingsOpenedBehindTheLockedScreenOpenWithTheNotebookAndNothingWarns) {
  fs::create_directories(config_dir());
  HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  ASSERT_GT(holder.pid(), 0);
  ReportingChild app(desktop_with_all_output(), environment());
  ASSERT_TRUE(app.wait_until([](const std::vector<std::string>& lines) {
    return std::ranges::any_of(
        lines, [](const std::string& line) { return line.find("held by another program") != std::string::npos; });
  })) << "no locked screen";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+comma"}).status, 0);
  EXPECT_FALSE(window_named("^Account ").empty()) << "no settings";
  ASSERT_TRUE(holder.release());
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "Return"}).status, 0);
  ASSERT_TRUE(app.wait_until(notebook_open)) << "Return did not open the notebook";

  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Ctrl+Q did not quit";
  std::string shown;
  for (const auto& message : qml_messages(app.lines())) shown += message + "\n";
  EXPECT_TRUE(shown.empty()) << shown;
}

}  // namespace
}  // namespace mw::test
