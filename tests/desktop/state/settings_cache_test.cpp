#include <gtest/gtest.h>

#include <QSignalSpy>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/state/providers/recording_teams.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using state::AppState;

class AppStateSettingsCacheTest : public StartedStateHome {
 protected:
  std::string made_mirror(const std::string& name) {
    const std::string source = note_file(name);
    auto note = wait(state_->core().create_note(root_id(), name, source));
    EXPECT_TRUE(note) << note.error().description();
    fs::create_directories(home() / "mirrors");
    auto mirror = wait(state_->core().create_mirror(source, (home() / "mirrors" / (name + ".md")).string()));
    EXPECT_TRUE(mirror) << mirror.error().description();
    return mirror ? mirror->id : std::string();
  }
};

TEST_F(AppStateSettingsCacheTest, SignedOutPreloadCountsTheNotebookAndShowsNoAccount) {
  made_mirror("One");
  made_mirror("Two");
  const std::string disabled = made_mirror("Three");
  ASSERT_TRUE(wait(state_->core().update_mirror(disabled, false, std::nullopt)));
  // Stale values from before are all rewritten.
  state_->set_cached_team_count(4);
  state_->set_cached_is_marblewick_cloud_connected(true);
  state_->set_cached_marblewick_cloud_email("old@example.com");

  wait(state_->preload_settings_cache());
  EXPECT_EQ(state_->cached_mirror_count(), 3);
  EXPECT_EQ(state_->cached_mirror_enabled_count(), 2);
  // This device, registered at start-up.
  ASSERT_EQ(state_->cached_devices()->rowCount(), 1);
  EXPECT_EQ(state_->cached_devices()->rows().front().id, state_->settings_cache().device_id().value_or(""));
  EXPECT_EQ(state_->cached_team_count(), 0);
  EXPECT_EQ(state_->cached_invitation_count(), 0);
  EXPECT_EQ(state_->cached_conflict_count(), 0);
  EXPECT_FALSE(state_->cached_is_marblewick_cloud_connected());
  EXPECT_FALSE(state_->cached_marblewick_cloud_email());
  EXPECT_EQ(state_->cached_github_status(), state::GitHubSyncStatus{});
}

TEST_F(AppStateSettingsCacheTest, AnEmptyNotebookCountsNothing) {
  wait(state_->preload_settings_cache());
  EXPECT_EQ(state_->cached_mirror_count(), 0);
  EXPECT_EQ(state_->cached_mirror_enabled_count(), 0);
}

TEST_F(AppStateSettingsCacheTest, AConnectedClientWithoutAUserShowsConnectedWithoutAddress) {
  state_->set_is_supabase_connected(true);
  const auto account = wait(state_->fetch_cloud_account_status());
  EXPECT_TRUE(account.connected);
  EXPECT_FALSE(account.email);
}

// The team service handed to the state before it starts, as the shell
// hands it the cloud's.
class AppStateTeamCountsTest : public StateHome {
 protected:
  void SetUp() override {
    state_->attach_core_cloud_services(&teams_, nullptr);
    start_up();
  }

  RecordingTeams teams_;
};

TEST_F(AppStateTeamCountsTest, TheCacheCountsTheTeamsAndInvitationsTheCloudAnswers) {
  const auto offline = services::CloudFailure::of(
      models::MarblewickError{models::MarblewickErrorKind::network, "The Internet connection appears to be offline."});
  const struct {
    const char* name;
    bool connected;
    std::optional<const char*> failing;
    int teams;
    int invitations;
    bool asked;
  } cases[] = {
      {"connected", true, std::nullopt, 2, 1, true},
      {"signed out", false, std::nullopt, 0, 0, false},
      {"teams unreachable", true, "fetch_teams", 0, 0, true},
      {"invitations unreachable", true, "fetch_my_invitations", 2, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    teams_.calls.clear();
    teams_.failing.clear();
    teams_.teams = {models::Team{.id = "t1", .name = "Crew"}, models::Team{.id = "t2", .name = "Band"}};
    teams_.my_invitations = {models::TeamInvitation{.id = "i1", .team_id = "t3", .email = "ada@example.com"}};
    if (c.failing) teams_.failing.emplace(*c.failing, offline);
    state_->set_is_supabase_connected(c.connected);
    // What an earlier preload left is rewritten.
    state_->set_cached_team_count(9);
    state_->set_cached_invitation_count(9);

    wait(state_->preload_settings_cache());
    EXPECT_EQ(state_->cached_team_count(), c.teams);
    EXPECT_EQ(state_->cached_invitation_count(), c.invitations);
    EXPECT_EQ(!teams_.calls_of("fetch_teams").empty(), c.asked);
  }
}

}  // namespace
}  // namespace mw::test
