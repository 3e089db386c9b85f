// `marblewick` without a subcommand on a real terminal: tmux runs it in a
// temporary home and configuration directory, without a session bus (so no
// keychain of this machine is touched) and without XDG_CONFIG_HOME (so the
// daemon's unit, were one looked for, is the temporary home's).

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/daemon/daemon_files.hpp"
#include "core/local/store/db_lock.hpp"
#include "tests/tui/support/golden.hpp"
#include "tests/tui/support/tmux_pane.hpp"
#include "tui/context/screens.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/ansi.hpp"
#include "tui/views/body/body.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

class AppUnderTmux : public TmuxPaneTest {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path config() const { return dir_.path() / "config"; }

  void start(int width = 100, int height = 30) {
    fs::create_directories(home());
    start_pane("export HOME='" + home().string() + "' MARBLEWICK_CONFIG_DIR='" + config().string() +
                   "'\nunset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME SUPABASE_URL SUPABASE_ANON_KEY COLORTERM",
               "'" + std::string(MW_MARBLEWICK_BINARY) + "'", width, height);
  }
  void start_at_entry_screen() {
    start();
    ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();
  }
  void quit_by_signal(int signal) {
    start_at_entry_screen();
    const pid_t pid = program_pid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal), 0);
    expect_ended_cleanly();
  }
  void expect_ended_cleanly() {
    expect_terminal_given_back("program exit 0", "[q] Quit");
    const std::string modes = read_file(dir_.path() / "after-a");
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_NE(modes.find(" echo"), std::string::npos) << modes;
  }
};

TEST_F(AppUnderTmux, ShowsTheEntryMenuAndQQuits) {
  start_at_entry_screen();
  EXPECT_TRUE(alternate_screen_on());
  const std::string screen = capture();
  for (const std::string_view item : kEntryMenuItems) EXPECT_NE(screen.find(item), std::string::npos) << item;
  // Its settings, log and notes folder are the configuration directory's.
  EXPECT_TRUE(fs::exists(config() / "config.csv"));
  EXPECT_TRUE(fs::is_directory(config() / "notes"));
  EXPECT_FALSE(fs::exists(home() / ".marblewick/notes"));
  send_keys("q");
  expect_ended_cleanly();
}

TEST_F(AppUnderTmux, CtrlCQuits) {
  start_at_entry_screen();
  send_key("C-c");
  expect_ended_cleanly();
}

// A request to end from outside is Ctrl+C: saved, quit, terminal back.
TEST_F(AppUnderTmux, SigtermQuitsAsCtrlCDoes) { quit_by_signal(SIGTERM); }
TEST_F(AppUnderTmux, SighupQuitsAsCtrlCDoes) { quit_by_signal(SIGHUP); }

TEST_F(AppUnderTmux, ANarrowWindowShowsTerminalTooSmall) {
  start(30, 20);
  ASSERT_TRUE(wait_for_text("Terminal Too Small")) << capture();
  EXPECT_EQ(capture().find("[q] Quit"), std::string::npos);
  // Keys wait under the warning; Ctrl+C still quits.
  send_key("C-c");
  expect_ended_cleanly();
}

// Keys typed under the warning act on nothing hidden: they wait, and once
// widened the window shows what they did, in the order typed.
TEST_F(AppUnderTmux, KeysUnderTerminalTooSmallWaitUntilItFits) {
  start(30, 20);
  ASSERT_TRUE(wait_for_text("Terminal Too Small")) << capture();
  send_keys("fm");
  send_key("Enter");
  send_keys("typed");
  ASSERT_TRUE(tmux({"resize-window", "-t", "pane", "-x", "100", "-y", "30"}));
  // f opened the notebook, m its root's menu, Enter its first row.
  ASSERT_TRUE(wait_for_text("Enter note name:")) << capture();
  ASSERT_TRUE(wait_for_text("typed")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Enter note name:") == std::string::npos; }))
      << capture();
  send_key("C-c");
  // tmux keeps rows of the program's screen above the main screen's when
  // the window grows: only the exit is looked at.
  ASSERT_TRUE(wait_for_text("program exit 0")) << capture();
  EXPECT_FALSE(alternate_screen_on());
}

// A log table that cannot be written: while the screen is up that is said
// on it, in the status line, and nothing is written under it; the failure
// from before the screen (making the table) is shown once the terminal is
// given back.
TEST_F(AppUnderTmux, StandardErrorWaitsUntilTheScreenIsGone) {
  fs::create_directories(config() / "logs.csv");
  start();
  ASSERT_TRUE(wait_for_text("Log not written: ")) << capture();
  EXPECT_EQ(capture().find("ERROR: Operation failed"), std::string::npos) << capture();
  send_key("C-c");
  expect_ended_cleanly();
  const auto lines = lines_of(capture());
  int errors = 0;
  for (const auto& line : lines) errors += line.starts_with("ERROR: Operation failed") ? 1 : 0;
  EXPECT_EQ(errors, 1) << capture();
}

// Below the status bar, the pane shows the entry screen's golden case, its
// emblem in the accent of the theme a new home starts with.
TEST_F(AppUnderTmux, ShowsTheEntryScreenOfItsGoldenWithTheEmblemInTheAccent) {
  std::vector<std::string> expected;
  {
    GoldenScene scene;
    Buffer buffer = Buffer::empty({0, 0, 100, 30});
    Frame frame(buffer);
    ListState menu{.selected = 0};
    views::body::draw_entry(frame, {0, 1, 100, 29}, menu);
    expect_golden(frame, "entry_screen");
    expected = lines_of(text_layer(frame));
  }
  ASSERT_GT(expected.size(), 1U);
  start_at_entry_screen();
  const auto body_is_the_entry_case = [&](const std::string& screen) {
    const auto rows = lines_of(screen);
    return rows.size() == expected.size() && std::equal(rows.begin() + 1, rows.end(), expected.begin() + 1);
  };
  EXPECT_TRUE(wait_for_screen(body_is_the_entry_case)) << capture();

  // Without COLORTERM the accent is its nearest of the 256 colours.
  const Color accent = theme::dark_palette[theme::Slot::accent];
  const std::string sgr = "38;5;" + std::to_string(nearest_indexed(accent.red(), accent.green(), accent.blue())) + "m";
  const auto emblem_in_accent = [&](const std::string& screen) {
    return std::ranges::any_of(lines_of(screen), [&](const std::string& row) {
      const auto at = row.find(sgr);
      return at != std::string::npos && row.find("█", at) != std::string::npos;
    });
  };
  EXPECT_TRUE(wait_for_screen(emblem_in_accent, true)) << capture(true);
  send_keys("q");
  expect_ended_cleanly();
}

// ---- teams ----
// Teams live only in the cloud: on a local notebook each team action shows
// the local back end's refusal in the alert. The sign-in is stored in the
// temporary configuration directory's file, the only credential store the
// program finds without a session bus.
// Teams live in the cloud: signed out, the teams rows lead to the log-in
// dialog whatever notebook is open (signed in, they reach the cloud: the
// account's tmux test).
TEST_F(AppUnderTmux, SignedOutTheTeamsRowsAskToLogIn) {
  start_at_entry_screen();
  send_keys("f");  // the default notebook, a local database
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  send_keys(",");
  ASSERT_TRUE(wait_for_text("Teams")) << capture();
  send_keys("jjjjjjl");  // the teams section, its rows
  ASSERT_TRUE(wait_for_text("Sign in required")) << capture();
  send_keys("j");
  send_key("Enter");  // Sign In
  ASSERT_TRUE(wait_for_text(" Log In ")) << capture();
  EXPECT_EQ(capture().find("todo:"), std::string::npos) << capture();
  EXPECT_EQ(capture().find("No database connection"), std::string::npos) << capture();
}

// "?" shows the keys of the screen in front: the entry screen's, the
// settings', discovery's; in discovery's search field it is typed.
TEST_F(AppUnderTmux, QuestionMarkShowsTheKeysOfTheScreenInFront) {
  start_at_entry_screen();
  send_keys("?");
  ASSERT_TRUE(wait_for_text("Keys on this screen")) << capture();
  EXPECT_NE(capture().find("Ctrl+A         Log in"), std::string::npos) << capture();
  EXPECT_NE(capture().find("f              Files"), std::string::npos) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
    return screen.find("Keys on this screen") == std::string::npos;
  })) << capture();

  send_keys("s");
  ASSERT_TRUE(wait_for_text("Sections")) << capture();
  send_keys("?");
  ASSERT_TRUE(wait_for_text("q              Close the settings")) << capture();
  send_key("Escape");
  // A key right after Esc would read as Alt with it.
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
    return screen.find("Close the settings") == std::string::npos;
  })) << capture();
  send_keys("q");
  ASSERT_TRUE(wait_for_text("[q] Quit")) << capture();

  send_keys("f");
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  send_keys("/");
  ASSERT_TRUE(wait_for_text("Search:")) << capture();
  // Discovery opens in its search: Tab leads to the results, whose keys "?" shows.
  send_key("Tab");
  ASSERT_TRUE(wait_for_text(" Esc Search")) << capture();
  send_keys("?");
  ASSERT_TRUE(wait_for_text("a letter       Types into the search")) << capture();
  send_key("Escape");
  ASSERT_TRUE(wait_for_screen([](const std::string& screen) {
    return screen.find("Types into the search") == std::string::npos;
  })) << capture();
  // In the search field it is typed, and the bar says how to reach the keys.
  send_keys("/");
  ASSERT_TRUE(wait_for_text("[Tab] Results")) << capture();
  send_keys("?");
  ASSERT_TRUE(wait_for_text("Search: ?")) << capture();
  EXPECT_EQ(capture().find("Keys on this screen"), std::string::npos);
  send_key("C-c");
  expect_ended_cleanly();
}
// ---- end of teams ----

// The README's order: the terminal UI runs, then the daemon is started
// beside it and takes the notebook while none is open. "f" still opens it:
// the terminal UI ends the daemon as it does at its start, and says on the
// way out that sync stays stopped.
TEST_F(AppUnderTmux, ADaemonStartedAfterTheTerminalUiDoesNotLockItOut) {
  start_at_entry_screen();
  ASSERT_TRUE(tmux({"new-window", "-d", "-t", "pane",
                    "HOME='" + home().string() + "' MARBLEWICK_CONFIG_DIR='" + config().string() +
                        "' DBUS_SESSION_BUS_ADDRESS= XDG_CONFIG_HOME= SUPABASE_URL= SUPABASE_ANON_KEY= exec '" +
                        std::string(MW_MARBLEWICK_BINARY) + "' --serve"}));
  const auto pid_file = home() / ".marblewick" / "daemon.pid";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const auto notebook_taken = [&] {
    if (!daemon::is_running(pid_file)) return false;
    return !local::DbLock::acquire(config()).has_value();
  };
  while (!notebook_taken() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(notebook_taken()) << "the daemon holds the notebook";

  send_keys("f");
  ASSERT_TRUE(wait_for_text("[Browser]")) << capture();
  EXPECT_EQ(capture().find("already open"), std::string::npos) << capture();
  EXPECT_FALSE(daemon::is_running(pid_file));
  send_key("C-c");
  expect_ended_cleanly();
  EXPECT_NE(capture().find("Sync is stopped"), std::string::npos) << capture();
  EXPECT_TRUE(local::DbLock::acquire(config())) << "db.lock is free";
}

}  // namespace
}  // namespace mw::tui::testing
