// The daemon's team membership check against the emulator: its cache file,
// the events it puts on the client's realtime queue and what a failed fetch
// leaves.

#include "core/daemon/team_reconciliation.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "core/net/curl_http_client.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;
namespace events = supabase::realtime::events;
using supabase::realtime::RealtimeEvent;
using sync::membership::CachedTeamMemberships;

constexpr const char* account_password = "passphrase123";

// Reads the raw bytes, so two reads can show that a file was left untouched. A file that cannot be
// opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class TeamCheck : public ::testing::Test {
 protected:
  test::cloud::CloudEmulator emulator;
  std::string user_id = emulator.auth().add_user("a@example.com", account_password);
  std::string owner_id = emulator.auth().add_user("owner@example.com", account_password);
  test::TempDir home;
  fs::path config = home / "config";
  platform::UserPaths paths = test::user_paths(home.path(), config);
  fs::path cache_file = config / "team_memberships.json";
  // Null until SetUp has connected, since connecting can fail and a failure there should be
  // reported as such.
  std::unique_ptr<supabase::SupabaseClient> client;

  void SetUp() override {
    fs::create_directories(config);
    auto connected = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), "a@example.com",
                                                       SecretString(account_password),
                                                       {.http = std::make_shared<net::CurlHttpClient>()});
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use client
    // without checking it for null.
    ASSERT_TRUE(connected) << connected.error().display();
    client = std::move(*connected);
    ASSERT_TRUE(client->enable_realtime({}));
  }

  // A team of another user with this user as a member; answers its id.
  std::string member_of(std::string_view name) {
    const std::string id = security::generate_uuid_v7();
    emulator.seed("teams", nlohmann::json::array({{{"id", id}, {"name", name}, {"owner_id", owner_id}}}));
    emulator.seed("team_members", nlohmann::json::array({{{"team_id", id}, {"user_id", user_id}}}));
    return id;
  }
  // Writes the cache directly instead of through save_cached_team_memberships, so a test's
  // starting state does not depend on the code it checks.
  void write_cache(const CachedTeamMemberships& cache) {
    std::ofstream(cache_file, std::ios::binary) << sync::membership::team_memberships_text(cache).value();
  }
  // A missing or unparsable file reads as an empty cache here, so tests that care about the exact
  // content compare the bytes from read_file instead.
  CachedTeamMemberships cache() {
    return sync::membership::parse_team_memberships(read_file(cache_file)).value_or(CachedTeamMemberships{});
  }
  // Each comparison adds 0 or 1. The journal also holds earlier requests, so a test clears it just
  // before the check whose fetches it wants to count.
  std::size_t team_fetches() {
    std::size_t count = 0;
    for (const auto& entry : emulator.journal().requests()) count += entry.path == "/rest/v1/team_members";
    return count;
  }
  // The team events queued so far, in order (up to a marker emitted now).
  std::vector<std::string> team_events() {
    // The marker joins the same queue behind what is already there, so reaching it proves that no
    // team event is left ahead of it. That makes an empty answer meaningful without waiting a
    // fixed time. Reading also removes the events, so a second call answers only what was queued
    // since the first.
    client->emit_realtime_event(RealtimeEvent(events::Error{.message = "end of test"}));
    std::vector<std::string> out;
    // The deadline only matters when the marker is lost; the test then fails with a message
    // instead of hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      auto event = client->poll_realtime_event();
      if (!event) {
        std::this_thread::yield();
        continue;
      }
      const std::string text = supabase::realtime::debug_text(*event);
      if (text == R"(Error { message: "end of test" })") return out;
      // Events that do not concern teams, such as those about the connection, may share the queue
      // and are dropped.
      if (text.starts_with("TeamMembership")) out.push_back(text);
    }
    ADD_FAILURE() << "the marker never came";
    return out;
  }
};

TEST_F(TeamCheck, AFirstCheckAsksOnceAnnouncesNothingAndWritesTheCache) {
  const std::string core = member_of("Core");
  // Drops the requests made by SetUp, so the count below belongs to the check alone.
  emulator.journal().clear();
  test::LogCapture log;

  const auto result = run_team_membership_reconciliation(*client, paths);
  ASSERT_TRUE(result);
  // Without a cache there is nothing to compare with, so being in Core is not reported as a gain.
  // One fetch is enough, since its answer is written straight to the cache.
  EXPECT_TRUE(result->changes.empty());
  EXPECT_EQ(team_fetches(), 1u);
  EXPECT_TRUE(team_events().empty());
  EXPECT_EQ(cache(), (CachedTeamMemberships{.team_ids = {core}, .team_names = {{core, "Core"}}}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"debug Team memberships cache not found (first run)",
                                                   "debug Team memberships cache updated (1 teams)"}));
  struct stat info{};
  ASSERT_EQ(::stat(cache_file.c_str(), &info), 0);
  // The mask removes the file type bits and leaves the permissions: the cache may be read and
  // written by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(TeamCheck, ALostAndAGainedTeamAreAnnouncedThenSummed) {
  const std::string kept = member_of("Kept");
  const std::string joined = member_of("Joined");
  // The cache holds Kept and gone-team, the server Kept and Joined. The difference is one loss and
  // one gain, and Kept appears in neither.
  write_cache({.team_ids = {kept, "gone-team"}, .team_names = {{kept, "Kept"}, {"gone-team", "Gone"}}});
  test::LogCapture log;

  const auto result = run_team_membership_reconciliation(*client, paths);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->lost_count(), 1u);
  EXPECT_EQ(result->gained_count(), 1u);
  // Losses come before gains and the summary comes last. The name Gone can only come from the
  // cache, because the server has no such team, while Joined is known only to the server.
  EXPECT_EQ(team_events(), (std::vector<std::string>{
                               R"(TeamMembershipLost { team_id: "gone-team", team_name: Some("Gone") })",
                               R"(TeamMembershipGained { team_id: ")" + joined + R"(", team_name: "Joined" })",
                               "TeamMembershipReconciled { lost_count: 1, gained_count: 1 }"}));
  EXPECT_EQ(log.count("info Team membership lost: Gone (gone-team)"), 1u) << log.text();
  EXPECT_EQ(log.count("info Team membership gained: Joined (" + joined + ")"), 1u) << log.text();
  EXPECT_EQ(cache(), (CachedTeamMemberships{.team_ids = {kept, joined},
                                            .team_names = {{kept, "Kept"}, {joined, "Joined"}}}));
}

TEST_F(TeamCheck, LeavingEveryTeamLosesEachAndTheNextCheckIsAFirstOne) {
  // Team two has no cached name on purpose: its event then carries None and its log line says
  // unknown.
  write_cache({.team_ids = {"one", "two"}, .team_names = {{"one", "One"}}});
  test::LogCapture log;

  const auto result = run_team_membership_reconciliation(*client, paths);
  ASSERT_TRUE(result);
  auto announced = team_events();
  ASSERT_EQ(announced.size(), 3u);
  EXPECT_EQ(announced.back(), "TeamMembershipReconciled { lost_count: 2, gained_count: 0 }");
  announced.pop_back();
  // The ids are held in an unordered set, so the two losses may come in either order. The summary
  // is checked and taken off first, because its place at the end is fixed and sorting would lose
  // it.
  std::ranges::sort(announced);
  EXPECT_EQ(announced, (std::vector<std::string>{R"(TeamMembershipLost { team_id: "one", team_name: Some("One") })",
                                                 R"(TeamMembershipLost { team_id: "two", team_name: None })"}));
  EXPECT_EQ(log.count("info Team membership lost: unknown (two)"), 1u) << log.text();
  EXPECT_EQ(cache(), CachedTeamMemberships{});

  // The cache is empty again at this point, so joining Later is treated like a first run: one
  // fetch and no event, although a team was gained.
  member_of("Later");
  emulator.journal().clear();
  ASSERT_TRUE(run_team_membership_reconciliation(*client, paths));
  EXPECT_EQ(team_fetches(), 1u);
  EXPECT_TRUE(team_events().empty());
}

TEST_F(TeamCheck, UnchangedMembershipsAnnounceNothing) {
  const std::string core = member_of("Core");
  // Memberships are compared by id alone. The changed name is therefore no event, but the cache
  // still takes the new one.
  write_cache({.team_ids = {core}, .team_names = {{core, "Old name"}}});

  const auto result = run_team_membership_reconciliation(*client, paths);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->changes.empty());
  EXPECT_TRUE(team_events().empty());
  EXPECT_EQ(cache().team_names, (std::unordered_map<std::string, std::string>{{core, "Core"}}));
}

TEST_F(TeamCheck, AFailedSecondFetchKeepsTheCacheSoTheNextCheckAnnouncesAgain) {
  const std::string joined = member_of("Joined");
  write_cache({.team_ids = {"gone-team"}, .team_names = {}});
  const std::string before = read_file(cache_file);
  // The first fetch finds the changes and the second supplies what is cached after they are
  // announced. Failing only the second separates the two steps.
  emulator.add_fault({.method = "GET", .path = "/rest/v1/team_members", .nth = 2, .status = 500});
  test::LogCapture log;

  const auto result = run_team_membership_reconciliation(*client, paths);
  // The check still succeeds, because the changes were found and announced; only the cache update
  // is skipped.
  ASSERT_TRUE(result);
  const std::vector<std::string> expected{
      R"(TeamMembershipLost { team_id: "gone-team", team_name: None })",
      R"(TeamMembershipGained { team_id: ")" + joined + R"(", team_name: "Joined" })",
      "TeamMembershipReconciled { lost_count: 1, gained_count: 1 }"};
  EXPECT_EQ(team_events(), expected);
  EXPECT_EQ(read_file(cache_file), before);
  EXPECT_EQ(log.text().find("cache updated"), std::string::npos) << log.text();

  // The fault applied to the second request only, so this check runs through. It starts from the
  // same old cache, repeats the same three events and then stores the new state. A change may thus
  // be announced twice, but it is not lost.
  ASSERT_TRUE(run_team_membership_reconciliation(*client, paths));
  EXPECT_EQ(team_events(), expected);
  EXPECT_EQ(cache().team_ids, (std::unordered_set<std::string>{joined}));
}

TEST_F(TeamCheck, AFailedFirstFetchAnnouncesNothingAndLeavesTheCache) {
  member_of("Joined");
  write_cache({.team_ids = {"gone-team"}, .team_names = {}});
  const std::string before = read_file(cache_file);
  // With the first fetch failing there is no server state to compare with. Treating that as an
  // empty list would report gone-team as lost, so the check fails as a whole and leaves the events
  // and the cache alone.
  emulator.add_fault({.method = "GET", .path = "/rest/v1/team_members", .nth = 1, .status = 500});
  test::LogCapture log;

  EXPECT_FALSE(run_team_membership_reconciliation(*client, paths));
  EXPECT_TRUE(team_events().empty());
  EXPECT_EQ(read_file(cache_file), before);
  EXPECT_EQ(log.count("warning Team membership reconciliation failed: supabase: fetch user team memberships "
                             "failed: 500 Internal Server Error"),
            1u)
      << log.text();
}

// Loading and saving need only the paths, so this fixture has no emulator or client. The log is
// captured from construction on, and the tests count its lines exactly.
class TeamCacheFile : public ::testing::Test {
 protected:
  test::TempDir home;
  fs::path config = home / "config";
  platform::UserPaths paths = test::user_paths(home.path(), config);
  fs::path file = config / "team_memberships.json";
  test::LogCapture log;

  void SetUp() override { fs::create_directories(config); }
};

TEST_F(TeamCacheFile, AnUnparsableFileReadsAsEmptyWithAWarning) {
  // This is valid JSON, but both fields are required. The loader answers with an empty cache and a
  // warning instead of passing the error on.
  std::ofstream(file) << R"({"team_ids":["a"]})";
  EXPECT_EQ(load_cached_team_memberships(paths), CachedTeamMemberships{});
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning Failed to parse team memberships cache: "));
  EXPECT_NE(log.lines()[0].find("missing field `team_names`"), std::string::npos) << log.text();
}

TEST_F(TeamCacheFile, ALinkIsNeitherReadNorReplaced) {
  // The target is a cache that would parse, so the empty answer below shows that the link was not
  // followed, not that its content was bad.
  std::ofstream(home / "elsewhere") << R"({"team_ids":["a"],"team_names":{}})";
  fs::create_symlink(home / "elsewhere", file);
  EXPECT_EQ(load_cached_team_memberships(paths), CachedTeamMemberships{});
  save_cached_team_memberships({.team_ids = {"b"}}, paths);
  // Saving must neither write through the link nor put a regular file in its place, so both the
  // link and its target are checked.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read_file(home / "elsewhere"), R"({"team_ids":["a"],"team_names":{}})");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u) << log.text();
  EXPECT_TRUE(lines[0].starts_with("warning Failed to read team memberships cache: security: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("warning Failed to save team memberships cache: security: ")) << lines[1];
}

TEST_F(TeamCacheFile, SavingDoesNotCreateTheDirectory) {
  // SetUp made the directory and it is still empty, which is what lets remove succeed.
  fs::remove(config);
  save_cached_team_memberships({}, paths);
  EXPECT_FALSE(fs::exists(config));
  // The failed save shows only as this warning; the caller carries on.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning Failed to save team memberships cache: ")) << log.text();
}

}  // namespace
}  // namespace mw::daemon
