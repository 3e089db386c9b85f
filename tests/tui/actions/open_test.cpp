// Opening the default notebook from the entry screen and leaving it: the
// data directory, the database lock, the indexer and the screens.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/index/indexer.hpp"
#include "core/local/store/db_lock.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/actions/open/open.hpp"

namespace mw::tui::testing {
namespace {

// Every test here sends actions to `handle_action` and reads the outcome from the App's context,
// store and indexer. `store`, the fixture's own member, is a different object from `a.store`: the
// first keeps remembered settings such as `last_db_path`, the second holds the open notebook.
class OpenNotebookTest : public AppFixture {
 protected:
  // Names the path and creates nothing, so a test that takes the lock itself has to create the
  // directory first.
  std::filesystem::path data_dir() const { return temp_.path() / "data" / "marblewick"; }
  // The path has to be replaced before `s` is moved into `make`; a change to `s` after that would
  // not reach the App.
  App& make_with_data_dir() {
    AppServices s = services();
    s.paths.config_dir = data_dir();
    return make({}, std::move(s));
  }
  // The mask drops the file type bits, so a directory whose mode is 040700 compares equal to 0700.
  // A failed `stat` is reported but does not stop the test; `st` starts zeroed, so the result is
  // then 0 and not garbage.
  static mode_t permissions(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
};

TEST_F(OpenNotebookTest, FilesOpensTheDefaultDatabaseAndReturningReleasesEverything) {
  App& a = make_with_data_dir();
  // Set before opening so that the check after the return can tell what leaving resets (alert,
  // dialog) from what it keeps.
  a.context.notebook.note_display_mode = "filename";
  EXPECT_FALSE(a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f')));
  // The streamed part is evaluated only when the assertion fails, which is when an alert exists,
  // so the dereference never meets an empty optional.
  ASSERT_FALSE(a.context.alert_message) << *a.context.alert_message;

  EXPECT_EQ(a.context.screen, Screen::Notebook);
  EXPECT_NE(a.store.backend(), nullptr);
  EXPECT_TRUE(a.store.get_inner());
  ASSERT_NE(a.indexer, nullptr);
  // The default notebook indexes the home directory, not the directory its database lies in; a
  // single file opened by path uses its parent folder instead.
  EXPECT_EQ(a.indexer->project_root(), home());
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "data.redb"));
  // The directory holds the notebook: nobody else may read it.
  EXPECT_EQ(permissions(data_dir()), 0700U);
  // A second acquire fails even inside the same process, which is what lets the test probe the
  // lock without starting another program.
  EXPECT_FALSE(local::DbLock::acquire(data_dir())) << "the notebook holds its lock";

  // Both are planted by hand: the open above left no alert, so without these lines the checks for
  // a cleared alert and dialog would prove little.
  a.context.alert_message = "left over";
  a.context.info_dialog = InfoDialog{"Note", {}};
  EXPECT_FALSE(a.handle_action(Action(TuiActionKind::ReturnToEntry), KeyInput::ch(U'm')));
  EXPECT_EQ(a.context.screen, Screen::Entry);
  EXPECT_EQ(a.store.backend(), nullptr);
  EXPECT_EQ(a.indexer, nullptr);
  EXPECT_FALSE(a.store.get_inner());
  EXPECT_FALSE(a.context.alert_message);
  EXPECT_FALSE(a.context.info_dialog);
  EXPECT_EQ(a.context.notebook.note_display_mode, "filename");
  // The lock taken here is a temporary that ends with this statement. Kept in a variable, it would
  // still be held when the notebook is opened again below.
  EXPECT_TRUE(local::DbLock::acquire(data_dir())) << "the lock is free again";

  // And it opens again.
  a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
  EXPECT_EQ(a.context.screen, Screen::Notebook);
}

// With MARBLEWICK_CONFIG_DIR set, the notebook and the folder new notes
// are proposed in are that directory's, as for the daemon and the MCP
// server; the home's data directory is left alone.
TEST_F(OpenNotebookTest, TheConfigurationDirectoryHoldsTheNotebookAndTheNotesFolder) {
  // Both variables must be set before `from_environment` reads them. HOME points at the fixture's
  // home, so the last check of this test looks for `.marblewick` there and not in the real home of
  // whoever runs it.
  const test::ScopedEnv home_env("HOME", home().string());
  const test::ScopedEnv config_env("MARBLEWICK_CONFIG_DIR", data_dir().string());
  AppServices s = services();
  s.paths = platform::UserPaths::from_environment();
  App& a = make({}, std::move(s));
  a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
  ASSERT_FALSE(a.context.alert_message) << *a.context.alert_message;
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "data.redb"));

  // Stands for a user who typed "Plan" as the note's name. The prompt's own action can be none
  // because `add_note` is called directly; it takes the name and opens a new prompt proposing a
  // path, where "Plan" has become `plan.md`.
  a.context.prompt = ContextPrompt::with_mask({}, Action::none(), "Plan", std::nullopt, false);
  NoteActions::of(a).add_note();
  ASSERT_TRUE(a.context.prompt);
  EXPECT_EQ(a.context.prompt->text(), (data_dir() / "notes" / "plan.md").string());
  EXPECT_FALSE(std::filesystem::exists(home() / ".marblewick"));
}

TEST_F(OpenNotebookTest, ALockHeldElsewhereIsTheAlertAndNothingOpens) {
  std::filesystem::create_directories(data_dir());
  // `held` lives until the end of the test, so the directory is still locked when the action tries
  // to open it.
  auto held = local::DbLock::acquire(data_dir());
  ASSERT_TRUE(held);
  App& a = make_with_data_dir();
  a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
  ASSERT_TRUE(a.context.alert_message);
  // `rfind(prefix, 0)` can match only at position 0, which makes it a "starts with" test: 0 means
  // yes, `npos` means no. Here the alert must not start with the general failure text, as a held
  // lock has a message of its own.
  EXPECT_EQ(a.context.alert_message->rfind("Failed to open files", 0), std::string::npos) << *a.context.alert_message;
  EXPECT_NE(a.context.alert_message->find("already"), std::string::npos) << *a.context.alert_message;
  EXPECT_EQ(a.context.screen, Screen::Entry);
  EXPECT_EQ(a.store.backend(), nullptr);
  EXPECT_EQ(a.indexer, nullptr);
}

TEST_F(OpenNotebookTest, FailuresBeforeOpeningAreAlerts) {
  {
    AppServices s = services();
    // Without a configuration directory there is no path to open, so the action stops before it
    // touches the disk or the store.
    s.paths.config_dir.reset();
    App& a = make({}, std::move(s));
    a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
    EXPECT_EQ(a.context.alert_message, "Could not determine data directory");
    EXPECT_EQ(a.store.backend(), nullptr);
  }
  {
    // A file where the data directory's parent should be.
    std::filesystem::create_directories(temp_.path() / "data");
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the action runs.
    std::ofstream(temp_.path() / "blocker") << "x";
    AppServices s = services();
    // Creating this directory fails because `blocker` is a regular file. Unlike a permission
    // check, that also holds when the tests run as root.
    s.paths.config_dir = temp_.path() / "blocker" / "marblewick";
    App& a = make({}, std::move(s));
    a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
    ASSERT_TRUE(a.context.alert_message);
    EXPECT_EQ(a.context.alert_message->rfind("Failed to create directory: ", 0), 0U) << *a.context.alert_message;
    EXPECT_EQ(a.context.screen, Screen::Entry);
  }
}

TEST_F(OpenNotebookTest, InstantModeOpensInMemoryWithoutAnIndexer) {
  App& a = make();
  // The instant mode is started from the settings screen, and the action has to leave it for the
  // notebook.
  a.context.screen = Screen::Settings;
  a.handle_action(Action(TuiActionKind::OpenAdvancedInstant), KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(a.context.screen, Screen::Notebook);
  EXPECT_NE(a.store.backend(), nullptr);
  EXPECT_EQ(a.indexer, nullptr);
}

TEST_F(OpenNotebookTest, TheSingleFilePromptOpensOrComesBackWithTheTypedText) {
  std::filesystem::create_directories(home() / "notes");
  std::ofstream(home() / "plain") << "a file, not a folder";
  struct Case {
    const char* typed;
    const char* alert_prefix;  // none: it opens
    std::filesystem::path opened;
  };
  // Blanks around the path are dropped and `~` becomes the fixture's home. The parent must already
  // be a directory: `~/plain` is a file and `~/missing` does not exist, so both are refused, while
  // `book.redb` itself need not exist and is created.
  const Case cases[] = {
      {"", "Invalid path: ", {}},
      {"   ", "Invalid path: ", {}},
      {"~/plain/data.redb", "Invalid path: ", {}},
      {"~/missing/data.redb", "Invalid path: ", {}},
      {"  ~/notes/book.redb  ", nullptr, home() / "notes" / "book.redb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    App& a = make();
    // Opens the prompt already filled with the text, as if it had been typed; the next line is the
    // Enter on it.
    OpenActions::of(a).open_single_file_prompt(c.typed);
    a.handle_action(Action(TuiActionKind::OpenSingleFile), KeyInput::key(KeyKind::Enter));
    if (c.alert_prefix != nullptr) {
      ASSERT_TRUE(a.context.alert_message);
      EXPECT_EQ(a.context.alert_message->rfind(c.alert_prefix, 0), 0U) << *a.context.alert_message;
      // The prompt is back with exactly what was typed.
      EXPECT_EQ(a.context.take_prompt_input(), std::string(c.typed));
      EXPECT_EQ(a.store.backend(), nullptr);
      EXPECT_EQ(a.indexer, nullptr);
      continue;
    }
    ASSERT_FALSE(a.context.alert_message) << *a.context.alert_message;
    EXPECT_EQ(a.context.screen, Screen::Notebook);
    EXPECT_TRUE(std::filesystem::exists(c.opened));
    ASSERT_NE(a.indexer, nullptr);
    EXPECT_EQ(a.indexer->project_root(), c.opened.parent_path());
    // The result has two layers: the assertion covers a failed read, and the comparison below also
    // fails when the setting is absent. The expanded path is remembered, not the `~` form that was
    // typed.
    auto remembered = store->get("last_db_path");
    ASSERT_TRUE(remembered);
    EXPECT_EQ(*remembered, c.opened.string());
  }
}

TEST_F(OpenNotebookTest, ASingleFileThatFailsToOpenSaysSoAndAsksAgain) {
  std::filesystem::create_directories(home() / "notes");
  // The lock belongs to the folder, not to one file in it. The path itself is valid, so the
  // failure comes from the open and carries a different prefix than "Invalid path".
  auto held = local::DbLock::acquire(home() / "notes");
  ASSERT_TRUE(held);
  App& a = make();
  OpenActions::of(a).open_single_file_prompt("~/notes/data.redb");
  a.handle_action(Action(TuiActionKind::OpenSingleFile), KeyInput::key(KeyKind::Enter));
  ASSERT_TRUE(a.context.alert_message);
  EXPECT_EQ(a.context.alert_message->rfind("Failed to open database: ", 0), 0U) << *a.context.alert_message;
  EXPECT_EQ(a.context.take_prompt_input(), "~/notes/data.redb");
  EXPECT_EQ(a.store.backend(), nullptr);
}

// One Enter on the git prompt that `done` asks for, with `typed`.
void git_step(App& a, std::vector<std::string> done, std::string_view typed) {
  // The prompt only supplies the typed text. Which question it answers follows from `done`: none
  // is the path, one the remote, two the branch.
  a.context.prompt = ContextPrompt::with_mask({}, Action::none(), typed, std::nullopt, false);
  a.handle_action(tui::make<TuiActionKind::OpenGit>(OpenGitStep::after(done)), KeyInput::key(KeyKind::Enter));
}

TEST_F(OpenNotebookTest, GitStepsRefuseBadAnswersAndReaskWithTheTypedText) {
  // An empty `.git` directory is enough to pass the path step; no git command has prepared this
  // folder.
  std::filesystem::create_directories(home() / "repo" / ".git");
  std::filesystem::create_directories(home() / "bare");
  std::ofstream(home() / "file") << "x";
  std::filesystem::create_directory_symlink(home() / "repo", home() / "link");
  // The path step passes on the resolved path, so the expectation is resolved too. This is also
  // why `~/link` leads to the same answer as `~/repo`.
  const std::string repo = std::filesystem::canonical(home() / "repo").string();
  struct Case {
    std::vector<std::string> done;
    const char* typed;
    std::string alert;  // a prefix; empty: the next step's prompt
    // The answers carried by the prompt that follows: unchanged after a refusal, one longer after
    // a good answer. With `{repo}` done, " origin " gives `{repo, "origin"}`, trimmed, while "-x"
    // leaves `{repo}`.
    std::vector<std::string> next;
  };
  const Case cases[] = {
      {{}, "", "Invalid git path: ", {}},
      {{}, "~/file", "Invalid git path: security: git path is not a directory", {}},
      {{}, "~/bare", "Invalid git path: security: not a git repository (missing .git)", {}},
      {{}, " ~/repo ", "", {repo}},
      {{}, "~/link", "", {repo}},
      {{repo}, "   ", "Git remote cannot be empty", {repo}},
      {{repo}, "-x", "Invalid remote: ", {repo}},
      {{repo}, " origin ", "", {repo, "origin"}},
      {{repo, "origin"}, "", "Git branch cannot be empty", {repo, "origin"}},
      {{repo, "origin"}, "main.lock", "Invalid branch: ", {repo, "origin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    App& a = make();
    git_step(a, c.done, c.typed);
    ASSERT_TRUE(a.context.prompt);
    const TuiAction* sent = a.context.prompt->action().tui_action();
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->kind, TuiActionKind::OpenGit);
    EXPECT_EQ(sent->get<OpenGitStep>().answers(), c.next);
    if (c.alert.empty()) {
      EXPECT_FALSE(a.context.alert_message) << *a.context.alert_message;
    } else {
      ASSERT_TRUE(a.context.alert_message);
      EXPECT_EQ(a.context.alert_message->rfind(c.alert, 0), 0U) << *a.context.alert_message;
      // Comes after the checks of the action, since it takes the text out of the prompt.
      EXPECT_EQ(a.context.take_prompt_input(), std::string(c.typed));
    }
  }
}

TEST_F(OpenNotebookTest, AFailedGitOpenIsShownAndStartsNoIndexer) {
  std::filesystem::create_directories(home() / "repo" / ".git");
  const std::string repo = std::filesystem::canonical(home() / "repo").string();
  AppServices s = services();
  // Replaces the git opener by one that fails at once, so the test depends on neither a git
  // program nor a real repository.
  s.openers.git = [](EntryEvent::OpenGit) -> store::OpenedBackend {
    return std::unexpected(Error::backend_error("git: not a repository"));
  };
  App& a = make({}, std::move(s));
  // With path and remote already answered, "main" completes the set and this Enter goes on to the
  // open.
  git_step(a, {repo, "origin"}, "main");
  EXPECT_EQ(a.context.alert_message, "backend: git: not a repository");
  EXPECT_EQ(a.indexer, nullptr);
  EXPECT_EQ(a.store.backend(), nullptr);
  EXPECT_EQ(a.context.screen, Screen::Entry);
  // The branch is remembered although the open failed.
  auto branch = store->get("last_git_branch");
  ASSERT_TRUE(branch);
  EXPECT_EQ(*branch, "main");
}

}  // namespace
}  // namespace mw::tui::testing
