// The terminal UI's entry: the settings it reads, the theme it applies, the
// notes folder it makes and the daemon it starts again.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/daemon/daemon_files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/memory_service_manager.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tui/cli/cli.hpp"

namespace mw::tui::cli {
namespace {

namespace fs = std::filesystem;

class EntryTest : public ::testing::Test {
 protected:
  fs::path home() const { return temp_.path() / "home"; }

  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(store_.update(key, value)); }
  AppSettings read() const { return load_settings(store_, home()); }

  test::TempDir temp_;
  test::ManualClock clock_;
  daemon::KeychainTokenStorage secrets_{std::make_unique<test::MemoryKeychain>(), temp_.path() / "secrets"};
  config::platform::Store store_{temp_.path() / "config", secrets_, clock_};
};

TEST_F(EntryTest, EveryKeyFallsBackWhenItHasNoRow) {
  // No table at all: every read fails, and a failed read is a missing row.
  EXPECT_EQ(read(), AppSettings{});
}

TEST_F(EntryTest, AFreshStoreHidesTheWorkspacesSectionThoughItsFallbackShowsIt) {
  ASSERT_TRUE(store_.init());
  const AppSettings s = read();
  EXPECT_FALSE(s.show_workspaces_section);
  EXPECT_TRUE(AppSettings{}.show_workspaces_section);
  EXPECT_TRUE(s.show_line_numbers);
  EXPECT_EQ(s.terminal_position, TerminalPosition::Right);
  EXPECT_EQ(s.terminal_size, 50);
  EXPECT_EQ(s.last_git_branch, "main");
}

TEST_F(EntryTest, NumbersParseAsDecimalsAndTheTerminalSizeIsClamped) {
  ASSERT_TRUE(store_.init());
  struct Case {
    std::string stored;
    std::uint16_t size;
  };
  const Case sizes[] = {{"5", 10},   {"200", 90}, {"+60", 60}, {"6O", 50}, {"70000", 50},
                        {"-20", 50}, {"", 50},    {"90", 90},  {"10", 10}};
  for (const Case& c : sizes) {
    set("terminal_size", c.stored);
    EXPECT_EQ(read().terminal_size, c.size) << c.stored;
  }
  struct Duration {
    std::string stored;
    std::uint64_t seconds;
  };
  const Duration durations[] = {
      {"0", 0},   {"-5", 60}, {"+7", 7}, {"18446744073709551615", 18446744073709551615u}, {"18446744073709551616", 60},
      {"1e3", 60}};
  for (const Duration& d : durations) {
    set("autosave_duration", d.stored);
    EXPECT_EQ(read().autosave_duration, d.seconds) << d.stored;
  }
}

TEST_F(EntryTest, AFlagIsOnOnlyForTheExactTextTrue) {
  ASSERT_TRUE(store_.init());
  for (const char* off : {"True", "TRUE", "1", "yes", "", " true"}) {
    set("show_line_numbers", off);
    EXPECT_FALSE(read().show_line_numbers) << off;
  }
  set("show_line_numbers", "true");
  EXPECT_TRUE(read().show_line_numbers);
}

TEST_F(EntryTest, TextsAndPaths) {
  ASSERT_TRUE(store_.init());
  set("last_git_remote", "");
  set("terminal_position", "bottom");
  set("note_display_mode", "Filename");
  set("discovery_default_path", "~/src");
  set("notes_directory", "");
  const AppSettings s = read();
  EXPECT_EQ(s.last_git_remote, "");
  EXPECT_EQ(s.terminal_position, TerminalPosition::Bottom);
  EXPECT_EQ(s.note_display_mode, "alias");
  EXPECT_EQ(s.discovery_default_path, (home() / "src").string());
  EXPECT_EQ(s.notes_directory, "");

  set("note_display_mode", "filename");
  set("terminal_position", "Bottom");
  EXPECT_EQ(read().note_display_mode, "filename");
  EXPECT_EQ(read().terminal_position, TerminalPosition::Right);
}

TEST_F(EntryTest, AnUnknownOrMiswrittenThemeBecomesDarkAndIsWrittenBack) {
  ASSERT_TRUE(store_.init());
  for (const char* stored : {"Dark", "neon", ""}) {
    set("last_theme", stored);
    theme::set_current_theme(theme::ThemeId::Forest);
    EXPECT_EQ(apply_stored_theme(store_), theme::ThemeId::Dark) << stored;
    EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Dark);
    EXPECT_EQ(store_.get("last_theme").value_or(std::nullopt), "dark");
  }
  set("last_theme", "forest");
  EXPECT_EQ(apply_stored_theme(store_), theme::ThemeId::Forest);
  theme::set_current_theme(theme::ThemeId::Dark);
}

TEST(NotesDirectory, MadeWhenMissingAndLeftAloneOtherwise) {
  test::TempDir temp;
  ensure_notes_directory(std::nullopt);  // no data directory: nothing, and no failure

  ensure_notes_directory(temp.path() / "data");
  EXPECT_TRUE(fs::is_directory(temp.path() / "data/notes"));

  // Something already there is not touched, whatever it is.
  test::TempDir other;
  std::ofstream(other.path() / "notes") << "a file";
  ensure_notes_directory(other.path());
  EXPECT_TRUE(fs::is_regular_file(other.path() / "notes"));

  // A data directory that cannot hold it is ignored.
  std::ofstream(other.path() / "plain") << "x";
  ensure_notes_directory(other.path() / "plain");
}

class DaemonRestartTest : public ::testing::Test {
 protected:
  DaemonRestartTest() {
    fs::create_directories(temp_.path() / "bin");
    std::ofstream(binary_) << "#!/bin/sh\n";
    fs::permissions(binary_, fs::perms::owner_all);
  }
  EntryServices services() {
    return {.paths = test::user_paths(temp_.path(), temp_.path() / ".marblewick"),
            .service_manager = &manager_,
            .daemon_sources = &sources_,
            .err = &err_};
  }
  void install() {
    const auto unit = daemon::unit_file_path(services().paths);
    ASSERT_TRUE(unit);
    ASSERT_TRUE(manager_.install({.name = std::string(daemon::service_label), .file = *unit}, "[Unit]\n"));
  }
  bool started() const { return manager_.started().has_value(); }

  test::TempDir temp_;
  fs::path binary_ = temp_.path() / "bin" / "marblewick";
  daemon::DaemonBinarySources sources_{
      .override_value = std::nullopt, .current_executable = binary_, .working_directory = temp_.path()};
  test::MemoryServiceManager manager_;
  std::ostringstream err_;
};

TEST_F(DaemonRestartTest, StartedOnlyWhenItWasOnAtStartUpAndTheServiceIsInstalled) {
  restart_daemon_on_exit(true, false, services(), err_);
  EXPECT_FALSE(started());
  EXPECT_EQ(err_.str(), "");  // not installed: nothing said

  install();
  restart_daemon_on_exit(false, false, services(), err_);
  EXPECT_FALSE(started());
  restart_daemon_on_exit(true, false, services(), err_);
  EXPECT_TRUE(started());
  EXPECT_EQ(err_.str(), "");
}

// A daemon the terminal UI ended at start is started again on exit whatever
// the setting says; without a service to start (a daemon run by hand) the
// user is told that sync stays stopped.
TEST_F(DaemonRestartTest, ADaemonEndedAtStartIsStartedAgainOrTheUserIsTold) {
  restart_daemon_on_exit(false, true, services(), err_);
  EXPECT_FALSE(started());
  EXPECT_EQ(err_.str(), "[warn] " + std::string(ended_daemon_text) + "\n");
  EXPECT_FALSE(daemon_service_installed(services()));

  err_.str("");
  install();
  EXPECT_TRUE(daemon_service_installed(services()));
  restart_daemon_on_exit(false, true, services(), err_);
  EXPECT_TRUE(started());
  EXPECT_EQ(err_.str(), "");
}

// A daemon started by hand while the terminal UI ran (`--serve` beside it)
// holds its PID file on exit: sync is not stopped, and nothing says so.
TEST_F(DaemonRestartTest, NothingIsSaidOfAStoppedSyncWhileADaemonStartedMeanwhileRuns) {
  const auto pid_file = daemon::pid_file_path(services().paths);
  ASSERT_TRUE(pid_file);
  fs::create_directories(pid_file->parent_path());
  auto running = daemon::PidFile::acquire(*pid_file);
  ASSERT_TRUE(running) << running.error();
  restart_daemon_on_exit(false, true, services(), err_);
  EXPECT_EQ(err_.str(), "");
  EXPECT_FALSE(started());

  // Once it is gone, sync stays stopped and the user is told.
  ASSERT_FALSE(running->remove_file());
  { auto gone = std::move(*running); }
  restart_daemon_on_exit(false, true, services(), err_);
  EXPECT_EQ(err_.str(), "[warn] " + std::string(ended_daemon_text) + "\n");
}

TEST_F(DaemonRestartTest, AFailedStartIsAWarning) {
  install();
  manager_.fail_next("start", "no user bus");
  restart_daemon_on_exit(true, false, services(), err_);
  EXPECT_EQ(err_.str(), "[warn] Failed to restart daemon on TUI exit: daemon error: no user bus\n");
}

}  // namespace
}  // namespace mw::tui::cli
