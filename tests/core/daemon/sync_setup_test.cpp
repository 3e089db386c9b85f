// Readying a signed-in client for the sync loop against the emulator.

#include "core/daemon/sync_setup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/daemon/team_reconciliation.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/supabase/realtime/realtime_fixture.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;
using supabase::realtime::test_support::client_frames;
using supabase::realtime::test_support::eventually;

constexpr const char* password = "passphrase123";

class SyncSetup : public ::testing::Test {
 protected:
  // Members are built in the order they are declared, so the emulator has to come before user_id,
  // whose initialiser already adds an account to it.
  test::cloud::CloudEmulator emulator;
  std::string user_id = emulator.auth().add_user("a@example.com", password);
  test::TempDir home;
  fs::path config = home / "config";
  platform::UserPaths paths = test::user_paths(home.path(), config);

  void SetUp() override { fs::create_directories(config); }

  supabase::ClientSeams seams() { return {.http = std::make_shared<net::CurlHttpClient>()}; }
  // A function that returns a value cannot use a fatal assertion, so a failed connect is recorded
  // as a test failure and answered with null.
  std::unique_ptr<supabase::SupabaseClient> signed_in() {
    auto connected = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), "a@example.com",
                                                       SecretString(password), seams());
    EXPECT_TRUE(connected) << connected.error().display();
    return connected ? std::move(*connected) : nullptr;
  }
  // The team belongs to another account, so the signed-in user is tied to it only by the
  // team_members row. Both rows must carry the same new id for the membership to resolve to a team
  // name.
  std::string member_of(std::string_view name) {
    const std::string id = security::generate_uuid_v7();
    const std::string owner = emulator.auth().add_user("owner@example.com", password);
    emulator.seed("teams", nlohmann::json::array({{{"id", id}, {"name", name}, {"owner_id", owner}}}));
    emulator.seed("team_members", nlohmann::json::array({{{"team_id", id}, {"user_id", user_id}}}));
    return id;
  }
};

// Builds the subscription list a join is expected to carry. JSON arrays compare in order, so the
// tables must be listed as they are sent. For user u, {"notes", true} gets the filter
// user_id=eq.u, while {"note_tags", false} gets no filter key at all, so a filter sent for that
// table would fail the comparison.
nlohmann::json tables(const std::vector<std::pair<std::string, bool>>& entries, const std::string& user) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [table, filtered] : entries) {
    nlohmann::json entry = {{"event", "*"}, {"schema", "public"}, {"table", table}};
    if (filtered) entry["filter"] = "user_id=eq." + user;
    out.push_back(entry);
  }
  return out;
}

TEST_F(SyncSetup, SubscribesBothGroupsRegistersTheDeviceAndChecksTheTeams) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the setup reads it. The cached team is not among the two seeded below, which gives the
  // 1 lost and 2 gained expected further down.
  std::ofstream(config / "team_memberships.json")
      << sync::membership::team_memberships_text({.team_ids = {"gone-team"}}).value();
  member_of("One");
  member_of("Two");
  auto client = signed_in();
  // Kept before the move empties the unique_ptr, to show that the very same client comes back.
  auto* given = client.get();
  test::LogCapture log;

  auto ready = setup_supabase_sync(std::move(client), paths);
  EXPECT_EQ(ready.get(), given);
  // The emulator sees the joins some time after the setup returns, hence the wait. It is fatal on
  // failure because joins[0] and joins[1] are read next.
  ASSERT_TRUE(eventually([&] { return client_frames(emulator, "phx_join").size() == 2; }));
  const auto joins = client_frames(emulator, "phx_join");
  EXPECT_EQ(joins[0]["payload"]["config"]["postgres_changes"],
            tables({{"notes", true}, {"note_versions", true}, {"conflicts", true}, {"directories", true}}, user_id));
  EXPECT_EQ(joins[1]["payload"]["config"]["postgres_changes"],
            tables({{"tags", true}, {"workspaces", true}, {"note_tags", false}, {"note_workspaces", false}}, user_id));
  EXPECT_EQ(log.lines_starting("info Sync table").size(), 1u) << log.text();
  EXPECT_EQ(log.lines_starting("info Metadata table subscriptions active").size(), 1u) << log.text();
  EXPECT_EQ(log.lines_starting("info Team membership reconciliation: "),
            std::vector<std::string>{"info Team membership reconciliation: 1 lost, 2 gained"});
  EXPECT_TRUE(log.lines_starting("warning").empty()) << log.text();

  const auto devices = emulator.rows("devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(ready->current_device_id(), devices[0]["id"]);
}

TEST_F(SyncSetup, ARefusedRealtimeEndpointIsOneWarningAndTheDeviceIsStillRegistered) {
  // Only the realtime upgrade is refused; plain requests still work, which is why the device and
  // the teams can be checked below.
  emulator.set_realtime({.upgrade = test::cloud::RealtimeBehaviour::Upgrade::refuse});
  const std::string team = member_of("One");
  test::LogCapture log;

  auto ready = setup_supabase_sync(signed_in(), paths);
  ASSERT_NE(ready, nullptr);
  // Comparing the whole list shows that the refused connection is the only warning: no failed
  // subscriptions are reported on top of it.
  EXPECT_EQ(log.lines_starting("warning"),
            std::vector<std::string>{"warning Failed to enable realtime: realtime connection failed: connection failed"});
  EXPECT_TRUE(client_frames(emulator, "phx_join").empty());
  EXPECT_TRUE(log.lines_starting("info Sync table").empty());
  ASSERT_EQ(emulator.rows("devices").size(), 1u);
  EXPECT_EQ(ready->current_device_id(), emulator.rows("devices")[0]["id"]);
  // There was no cache before this call, so the one team is stored but counts as no change.
  EXPECT_EQ(load_cached_team_memberships(paths).team_ids, (std::unordered_set<std::string>{team}));
  EXPECT_EQ(log.lines_starting("debug Team membership reconciliation: "),
            std::vector<std::string>{"debug Team membership reconciliation: no changes"});
}

TEST_F(SyncSetup, AUserIdThatIsNoUuidFailsEachGroupInTurn) {
  auto session = emulator.auth().sign_in("a@example.com", password);
  ASSERT_TRUE(session);
  // The client is created without signing in and given its session by hand, so that real tokens
  // can be paired with a user id that is not a UUID.
  auto client = supabase::SupabaseClient::create(emulator.base_url(), emulator.anon_key(), seams());
  ASSERT_TRUE(client->restore_auth({.access_token = SecretString(session->access_token),
                                    .refresh_token = SecretString(session->refresh_token),
                                    .user_id = "not-a-uuid",
                                    .email = session->email,
                                    .expires_at = std::numeric_limits<std::uint32_t>::max()}));
  test::LogCapture log;

  auto ready = setup_supabase_sync(std::move(client), paths);
  ASSERT_NE(ready, nullptr);
  // Two warnings show that the first group's failure does not keep the second from being tried.
  // Both come from validation, and no join reaches the emulator.
  const auto subscribing = log.lines_starting("warning Failed to subscribe to ");
  ASSERT_EQ(subscribing.size(), 2u) << log.text();
  EXPECT_TRUE(subscribing[0].starts_with("warning Failed to subscribe to sync tables: validation error: "))
      << subscribing[0];
  EXPECT_TRUE(subscribing[1].starts_with("warning Failed to subscribe to metadata tables: validation error: "))
      << subscribing[1];
  EXPECT_TRUE(client_frames(emulator, "phx_join").empty());
}

}  // namespace
}  // namespace mw::daemon
