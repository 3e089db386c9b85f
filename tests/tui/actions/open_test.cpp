// Opening the default notebook from the entry screen and leaving it: the
// data directory, the database lock, the indexer and the screens.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/local/store/db_lock.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

class OpenNotebookTest : public AppFixture {
 protected:
  std::filesystem::path data_dir() const { return temp_.path() / "data" / "marblewick"; }
  App& make_with_data_dir() {
    AppServices s = services();
    s.paths.config_dir = data_dir();
    return make({}, std::move(s));
  }
  static mode_t permissions(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
  }
};

TEST_F(OpenNotebookTest, FilesOpensTheDefaultDatabaseAndReturningReleasesEverything) {
  App& a = make_with_data_dir();
  a.context.notebook.note_display_mode = "filename";
  EXPECT_FALSE(a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f')));
  ASSERT_FALSE(a.context.alert_message) << *a.context.alert_message;

  EXPECT_EQ(a.context.screen, Screen::Notebook);
  EXPECT_NE(a.store.backend(), nullptr);
  EXPECT_TRUE(a.store.get_inner());
  ASSERT_NE(a.indexer, nullptr);
  EXPECT_EQ(a.indexer->project_root(), home());
  EXPECT_TRUE(std::filesystem::exists(data_dir() / "data.redb"));
  // The directory holds the notebook: nobody else may read it.
  EXPECT_EQ(permissions(data_dir()), 0700U);
  EXPECT_FALSE(local::DbLock::acquire(data_dir())) << "the notebook holds its lock";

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
  EXPECT_TRUE(local::DbLock::acquire(data_dir())) << "the lock is free again";

  // And it opens again.
  a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
  EXPECT_EQ(a.context.screen, Screen::Notebook);
}

TEST_F(OpenNotebookTest, ALockHeldElsewhereIsTheAlertAndNothingOpens) {
  std::filesystem::create_directories(data_dir());
  auto held = local::DbLock::acquire(data_dir());
  ASSERT_TRUE(held);
  App& a = make_with_data_dir();
  a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
  ASSERT_TRUE(a.context.alert_message);
  EXPECT_EQ(a.context.alert_message->rfind("Failed to open files", 0), std::string::npos) << *a.context.alert_message;
  EXPECT_NE(a.context.alert_message->find("already"), std::string::npos) << *a.context.alert_message;
  EXPECT_EQ(a.context.screen, Screen::Entry);
  EXPECT_EQ(a.store.backend(), nullptr);
  EXPECT_EQ(a.indexer, nullptr);
}

TEST_F(OpenNotebookTest, FailuresBeforeOpeningAreAlerts) {
  {
    AppServices s = services();
    s.paths.config_dir.reset();
    App& a = make({}, std::move(s));
    a.handle_action(Action(TuiActionKind::OpenFiles), KeyInput::ch(U'f'));
    EXPECT_EQ(a.context.alert_message, "Could not determine data directory");
    EXPECT_EQ(a.store.backend(), nullptr);
  }
  {
    // A file where the data directory's parent should be.
    std::filesystem::create_directories(temp_.path() / "data");
    std::ofstream(temp_.path() / "blocker") << "x";
    AppServices s = services();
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
  a.context.screen = Screen::Settings;
  a.handle_action(Action(TuiActionKind::OpenAdvancedInstant), KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(a.context.screen, Screen::Notebook);
  EXPECT_NE(a.store.backend(), nullptr);
  EXPECT_EQ(a.indexer, nullptr);
}

}  // namespace
}  // namespace mw::tui::testing
