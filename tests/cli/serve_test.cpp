// `marblewick --serve` as a child process: its start-up modes, the PID file,
// the log and the end on a signal.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/daemon/cloud_session.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/cli/daemon_child.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that is missing or cannot be opened reads as an empty string, with no error raised. The
// log helpers of the fixture rely on this, since they poll before the daemon has created its log.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line feeds are dropped and a final one adds no empty entry: "a\nb\n" gives two lines. A last
// line without a line feed is still returned.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "2026-12-19T19:56:56.182815Z  INFO message": the time, the level in five
// columns, the message.
bool is_log_line(const std::string& line) {
  const std::string digits = "0123456789";
  // Each 'd' stands for one digit and every other character for itself, 28 characters with the
  // closing space. Only the form is checked, so a month of 99 would pass.
  const std::string shape = "dddd-dd-ddTdd:dd:dd.ddddddZ ";
  // Five columns of level, one space and at least one character of message must follow the time,
  // so anything under 35 characters fails. The check also keeps the indexing below inside the
  // line.
  if (line.size() < shape.size() + 7) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == 'd' ? digits.find(line[i]) == std::string::npos : line[i] != shape[i]) return false;
  }
  // Levels are padded on the left to five columns. In "...Z  INFO message" the first space belongs
  // to the shape and the second to the level " INFO".
  const std::string level = line.substr(shape.size(), 5);
  if (level != "ERROR" && level != " WARN" && level != " INFO" && level != "DEBUG" && level != "TRACE") {
    return false;
  }
  // An escape character anywhere fails the line, so terminal colour codes in the log file are
  // caught.
  return line[shape.size() + 5] == ' ' && line.find('\x1b') == std::string::npos;
}

// GoogleTest builds this fixture anew for each test, so no test sees another's home, log, PID file
// or cloud rows. Within one test, successive daemons share them all.
class Serve : public ::testing::Test {
 protected:
  fs::path data_dir() const { return home_ / ".marblewick"; }
  fs::path log_file() const { return data_dir() / "daemon.log"; }
  fs::path pid_file() const { return data_dir() / "daemon.pid"; }
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    // emplace leaves an existing key alone, so a HOME or MARBLEWICK_CONFIG_DIR passed in `extra`
    // wins over the temporary one.
    extra.emplace("HOME", home_.path().string());
    extra.emplace("MARBLEWICK_CONFIG_DIR", data_dir().string());
    return extra;
  }
  // Only this environment names the emulator; a daemon given plain env() gets no API settings from
  // the fixture.
  std::map<std::string, std::string> cloud_env() const {
    return env({{"SUPABASE_URL", cloud_.base_url()}, {"SUPABASE_ANON_KEY", cloud_.anon_key()}});
  }

  std::size_t log_count(const std::string& text) const {
    const std::string log = read_file(log_file());
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count too.
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Waits until the log holds `text` more than `before` times, at most 30 s.
  bool log_reaches(const std::string& text, std::size_t before = 0) const {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      // With a second daemon on the same log, a line left by the first must not end the wait: with
      // `before` at 1, only a second occurrence does.
      if (log_count(text) > before) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // These tokens were not issued by the emulator. They serve tests that need a session to be
  // stored, not one the cloud accepts.
  void store_session() const {
    DaemonTokenStorage store(nullptr, data_dir());
    AuthTokens tokens{.access_token = SecretString(std::string("access")),
                      .refresh_token = SecretString(std::string("refresh")),
                      .user_id = "0190d3a4-1111-7000-8000-000000000001",
                      .email = "ada@example.com",
                      .expires_at = 4102444800};
    // A failed ASSERT returns from this helper only; the calling test runs on, although it is
    // marked as failed.
    ASSERT_TRUE(store.store_tokens(tokens));
  }

  // A user of the emulator signed in, the session stored where the daemon
  // reads it.
  AuthTokens store_emulator_session() const {
    cloud_.auth().add_user("ann@example.com", "passphrase123");
    const auto signed_in = cloud_.auth().sign_in("ann@example.com", "passphrase123");
    EXPECT_TRUE(signed_in);
    // ASSERT macros need a void function, so a failed sign-in is recorded by EXPECT and empty
    // tokens are returned before signed_in is dereferenced.
    if (!signed_in) return {};
    AuthTokens tokens{.access_token = SecretString(signed_in->access_token),
                      .refresh_token = SecretString(signed_in->refresh_token),
                      .user_id = signed_in->user_id,
                      .email = signed_in->email,
                      .expires_at = 4102444800};
    DaemonTokenStorage store(nullptr, data_dir());
    EXPECT_TRUE(store.store_tokens(tokens));
    return tokens;
  }

  // Starts a daemon, waits for its loop, ends it with `signal`; answers
  // the log.
  std::string run_until_signal(const std::map<std::string, std::string>& environment, int signal = SIGTERM) {
    // Counted before the child starts. Counted afterwards, it could already include the new
    // daemon's line, and the wait would then run out.
    const std::size_t earlier = log_count("Sync loop started");
    DaemonChild daemon(environment);
    EXPECT_TRUE(log_reaches("Sync loop started", earlier)) << read_file(log_file()) << daemon.err();
    daemon.signal(signal);
    EXPECT_EQ(daemon.wait(), 0) << daemon.err();
    // Read only after the child has exited, so that its shutdown lines are included. The text is
    // the whole file, with the lines of earlier runs still in it.
    return read_file(log_file());
  }

  TempDir home_;
  // Mutable so that the const helpers above can call emulator members that are not const.
  mutable cloud::CloudEmulator cloud_;
};

TEST_F(Serve, LocalOnlyWithoutApiSettingsMakesNoCloudRequestAndEndsOnASignal) {
  // With a session stored, the local-only mode below can only come from the absent API settings.
  store_session();
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Each pass must judge its own run: the order check could otherwise match lines of the SIGTERM
    // run during the SIGINT pass. On the first pass there is no file, which is no error.
    fs::remove(log_file());
    const std::string log = run_until_signal(env(), signal);
    EXPECT_NE(log.find(" INFO Daemon starting: local-only (no API config)\n"), std::string::npos) << log;
    const std::vector<std::string> order = {"Marblewick daemon starting...", "PID: ", "Sync loop started",
                                            "Shutdown signal received", "Daemon shutting down..."};
    std::size_t at = 0;
    for (const auto& text : order) {
      // Each search starts where the previous text was found, so a text that occurs only earlier
      // in the log fails the test.
      at = log.find(text, at);
      ASSERT_NE(at, std::string::npos) << text << " in\n" << log;
    }
    for (const auto& line : lines_of(log)) EXPECT_TRUE(is_log_line(line)) << line;
    EXPECT_FALSE(fs::exists(pid_file()));
  }
  EXPECT_TRUE(cloud_.journal().requests().empty());
}

TEST_F(Serve, StatusSeesTheRunningDaemonAndASecondServeIsRefused) {
  DaemonChild daemon(env());
  ASSERT_TRUE(log_reaches("Sync loop started")) << daemon.err();
  const auto status = run_marblewick({"--status"}, {.env = env()});
  const auto said = lines_of(status.out);
  ASSERT_EQ(said.size(), 2u) << status.out;
  EXPECT_EQ(said[0], "Daemon running (PID: " + std::to_string(daemon.pid()) + ")");
  // No one signed in: it says so, and how to.
  EXPECT_TRUE(said[1].starts_with("Cloud sync: signed out: sign in again (")) << said[1];
  EXPECT_NE(said[1].find("marblewick mcp auth"), std::string::npos) << said[1];

  const auto second = run_marblewick({"--serve"}, {.env = env()});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "Error: daemon already running\n");
  // An exact comparison: the refused start has neither replaced nor removed the first daemon's
  // file, which holds the bare number without a line feed.
  EXPECT_EQ(read_file(pid_file()), std::to_string(daemon.pid()));

  daemon.signal(SIGTERM);
  EXPECT_EQ(daemon.wait(), 0);
}

TEST_F(Serve, ACrashedDaemonsPidFileDoesNotBlockAStart) {
  fs::create_directories(data_dir());
  // Linux hands out no PID above 4194304, so this number cannot belong to a live process. The
  // temporary stream closes at the end of the statement, so the file is complete before the daemon
  // starts.
  std::ofstream(pid_file()) << "999999999";
  DaemonChild daemon(env());
  ASSERT_TRUE(log_reaches("Sync loop started")) << daemon.err();
  EXPECT_EQ(read_file(pid_file()), std::to_string(daemon.pid()));
  daemon.signal(SIGTERM);
  EXPECT_EQ(daemon.wait(), 0);
}

TEST_F(Serve, ALargeLogIsRotatedBeforeTheNewRunWritesAndTheFolderIsPrivate) {
  fs::create_directories(data_dir());
  const std::string old_log(6 * 1024 * 1024, 'x');
  std::ofstream(log_file(), std::ios::binary) << old_log;
  const std::string log = run_until_signal(env());
  // An equal size shows that the old log was moved whole and that no line of the new run was added
  // to it first.
  EXPECT_EQ(fs::file_size(data_dir() / "daemon.log.1"), old_log.size());
  // Calling front() on an empty vector is undefined, so an empty log has to stop the test here.
  ASSERT_FALSE(lines_of(log).empty());
  EXPECT_NE(lines_of(log).front().find("Marblewick daemon starting..."), std::string::npos) << log;
}

TEST_F(Serve, NewDirectoriesAndTheLogArePrivate) {
  (void)run_until_signal(env());
  // Nothing in the test creates this folder, so its mode is the daemon's choice. The mask keeps
  // the nine permission bits, and the result must be 0700; for the log below it is 0600.
  EXPECT_EQ(fs::status(data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(log_file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Serve, ALogThatCannotBeOpenedEndsTheStartWithoutAPidFile) {
  const fs::path elsewhere = home_ / "elsewhere.log";
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const std::vector<Case> cases = {
      {"a folder", [&] { fs::create_directories(log_file()); }},
      // Never followed: the daemon would otherwise append its lines to
      // whatever file the link names.
      {"a link", [&] {
         std::ofstream(elsewhere) << "keep";
         fs::create_symlink(elsewhere, log_file());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case planted. remove_all deletes a link itself and not its target,
    // so elsewhere.log survives for the check after the loop.
    fs::remove_all(data_dir());
    fs::create_directories(data_dir());
    c.plant();
    const auto outcome = run_marblewick({"--serve"}, {.env = env()});
    EXPECT_EQ(outcome.status, 1);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // system's own reason may follow.
    EXPECT_EQ(outcome.err.rfind("Error: daemon error: failed to open log file: ", 0), 0u) << outcome.err;
    EXPECT_FALSE(fs::exists(pid_file()));
  }
  // The daemon would have appended to this file had it opened the log through the link.
  EXPECT_EQ(read_file(elsewhere), "keep");
}

TEST_F(Serve, AnIndexerThatCannotBeCreatedEndsTheDaemonInOrder) {
  fs::create_directories(data_dir() / "notes");
  // The TOML is valid, but the include pattern is a bracket that is never closed, so the failure
  // comes when the indexer is created.
  std::ofstream(data_dir() / "notes" / "marblewick.toml") << "version = 1\n[workspaces.w]\ninclude = [\"[\"]\n";
  // No signal is sent: the daemon has to end by itself, and still log its shutdown and leave no
  // PID file.
  const auto outcome = run_marblewick({"--serve"}, {.env = env()});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err.rfind("Error: daemon error: indexer initialization failed: ", 0), 0u) << outcome.err;
  const std::string log = read_file(log_file());
  EXPECT_NE(log.find("ERROR Failed to create indexer: "), std::string::npos) << log;
  EXPECT_NE(log.find(" INFO Daemon shutting down..."), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(pid_file()));
}

TEST_F(Serve, TheStartUpModeFollowsTheApiSettingsAndTheStoredSession) {
  const std::string without_session = run_until_signal(cloud_env());
  EXPECT_NE(without_session.find(" INFO Daemon starting: local-only (not authenticated)\n"), std::string::npos)
      << without_session;

  store_session();
  // The log now holds both runs. The first run's line reads "not authenticated", so it cannot
  // satisfy the search below.
  const std::string with_session = run_until_signal(cloud_env());
  EXPECT_NE(with_session.find(" INFO Daemon starting: cloud sync (authenticated)\n"), std::string::npos)
      << with_session;
}

TEST_F(Serve, AStoredSignInConnectsRegistersTheDeviceAndSubscribes) {
  const AuthTokens tokens = store_emulator_session();
  const std::string& user_id = tokens.user_id;
  const std::string log = run_until_signal(cloud_env());
  for (const char* line : {" INFO Daemon starting: cloud sync (authenticated)\n", " INFO Authenticated as: ann@example.com\n",
                           " INFO Sync table subscriptions active\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  }
  // Holds for the whole run, shutdown included, because the log was read after the exit.
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  const auto devices = cloud_.rows("devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["user_id"], user_id);
}

TEST_F(Serve, ANoteMadeOnAnotherDeviceBecomesAFileInTheNotesDirectory) {
  const AuthTokens tokens = store_emulator_session();
  DaemonChild daemon(cloud_env());
  ASSERT_TRUE(log_reaches("Sync loop started")) << read_file(log_file());
  // The note is made only once the subscriptions stand, so the realtime path has a chance to
  // deliver it.
  ASSERT_TRUE(log_reaches("Metadata table subscriptions active")) << read_file(log_file());

  // A second client in the test process, using the same user's tokens, plays the other device.
  auto other = daemon::connect_supabase_client(cloud_.base_url(), cloud_.anon_key(), tokens);
  ASSERT_NE(other, nullptr);
  const std::string note_id = "0190d3a4-2222-7000-8000-000000000001";
  auto added = other->add_note_with_id({.note_id = note_id, .directory_id = other->root_id(), .name = "From afar"});
  ASSERT_TRUE(added) << added.error();
  // The realtime insert or the catch-up poll after start, whichever comes
  // first, writes the file; the other finds the note mapped.
  const auto files_holding_note = [&] {
    std::size_t count = 0;
    // The error_code overloads keep a missing notes folder, or an entry that vanishes during the
    // walk, from throwing. The walk then ends early with the count so far, and the caller polls
    // again.
    std::error_code error;
    for (fs::recursive_directory_iterator it(data_dir() / "notes", error), end; !error && it != end;
         it.increment(error)) {
      count += it->is_regular_file(error) && read_file(it->path()).find(note_id) != std::string::npos;
    }
    return count;
  };
  EXPECT_TRUE(test::eventually([&] { return files_holding_note() > 0; }, 30s)) << read_file(log_file());
  // Both ways of delivery must have run before exactly one file is demanded; checked sooner, a
  // duplicate written by the later one would be missed.
  ASSERT_TRUE(log_reaches("Fallback poll complete")) << read_file(log_file());
  EXPECT_EQ(files_holding_note(), 1u) << read_file(log_file());
  daemon.signal(SIGTERM);
  EXPECT_EQ(daemon.wait(), 0);
}

TEST_F(Serve, AFileEditedUnderTheNotesDirectoryReachesTheCloud) {
  (void)store_emulator_session();
  DaemonChild daemon(cloud_env());
  ASSERT_TRUE(log_reaches("Sync loop started")) << read_file(log_file());
  std::ofstream(data_dir() / "notes" / "edited.md")
      << "---\nmarblewick:\n  id: 0190d3a4-3333-7000-8000-000000000001\n---\n# Edited here\n\nA line written by hand.\n";
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool arrived = false;
  while (!arrived && std::chrono::steady_clock::now() < deadline) {
    for (const auto& row : cloud_.rows("notes")) {
      // The content may be absent or null while the row is new, and get<std::string>() throws on
      // anything but a string, so both are ruled out first. Once true, `arrived` stays true for
      // the remaining rows.
      arrived = arrived || (row.contains("content") && row["content"].is_string() &&
                            row["content"].get<std::string>().find("A line written by hand.") != std::string::npos);
    }
    if (!arrived) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(arrived) << read_file(log_file()) << nlohmann::json(cloud_.rows("notes")).dump();
  daemon.signal(SIGTERM);
  EXPECT_EQ(daemon.wait(), 0);
}

TEST_F(Serve, ADirectiveRaisesTheDaemonsOwnLinesAndACatchAllDoesNot) {
  // A bare level is the catch-all: it must bring no DEBUG line into the log, while the directive
  // below names marblewick and does.
  const std::string quiet = run_until_signal(env({{"MARBLEWICK_LOG", "debug"}}));
  EXPECT_EQ(quiet.find("DEBUG"), std::string::npos) << quiet;
  const std::string raised = run_until_signal(env({{"MARBLEWICK_LOG", "marblewick=debug"}}));
  // This line is written while the daemon stops, so it can be found only because the log is read
  // after the exit.
  EXPECT_NE(raised.find("DEBUG Stopping indexer..."), std::string::npos) << raised;
}

}  // namespace
}  // namespace mw::test
