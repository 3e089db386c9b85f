// The Teams pane over the application state in a temporary home, its team
// queries answered by a test's team service handed to the state: what the
// pane shows for each answer of the session, the teams and the invitations.

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "desktop/views/settings/teams/teams_pane_controller.hpp"
#include "tests/desktop/state/providers/recording_teams.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/settings/fake_cloud_account.hpp"

namespace mw::views::settings {
namespace teams_pane_tests {

// The text matters as much as the kind: the words "not implemented" in it decide whether the pane
// hides the teams.
services::CloudFailure failure(models::MarblewickErrorKind kind, std::string text) {
  return services::CloudFailure::of(models::MarblewickError{kind, std::move(text)});
}

class TeamsPaneTest : public test::StateHome {
 protected:
  // The service is attached before start-up, and the state gets a pointer to it. Tests can
  // therefore change teams_ later and the next query sees the change.
  void SetUp() override {
    state_->attach_core_cloud_services(&teams_, nullptr);
    start_up();
  }

  // Built on the first call, so a test can prepare the state and the session beforehand. After
  // pane_.reset() the next call builds a fresh pane.
  TeamsPaneController& pane() {
    if (!pane_) {
      pane_.emplace(TeamsPaneParts{
          .state = *state_, .cloud = cloud_, .open_window = [this](const QString& id) { opened_.push_back(id); }});
    }
    return *pane_;
  }
  void appear() { test::wait(pane().appeared()); }

  // Numbered ids keep the entries distinct: teams(2) lists "t0" and "t1", and teams(0) is empty.
  static std::vector<models::Team> teams(int count) {
    std::vector<models::Team> listed;
    for (int i = 0; i < count; ++i) listed.push_back(models::Team{.id = "t" + std::to_string(i), .name = "Team"});
    return listed;
  }
  static std::vector<models::TeamInvitation> invitations(int count) {
    std::vector<models::TeamInvitation> listed;
    for (int i = 0; i < count; ++i) listed.push_back(models::TeamInvitation{.id = "i" + std::to_string(i)});
    return listed;
  }

  test::RecordingTeams teams_;
  test::FakeCloudAccount cloud_;
  std::optional<TeamsPaneController> pane_;
  std::vector<QString> opened_;
};

TEST_F(TeamsPaneTest, WithoutCloudSyncOnlyTheNoticeShowsAndNothingIsAsked) {
  // A number other than zero, so that a pane which cleared the count would be noticed.
  state_->set_cached_team_count(2);
  appear();
  EXPECT_FALSE(pane().is_marblewick_cloud_connected());
  EXPECT_FALSE(pane().shows_teams());
  // The counts stay as the cache had them.
  EXPECT_EQ(pane().team_count(), 2);
  EXPECT_TRUE(teams_.calls.empty());
}

TEST_F(TeamsPaneTest, EachAnswerOfTheCloudShowsWhatTheUserNeeds) {
  // Either a session or a connected client is enough to count as connected. A failed query sets
  // its own count to 0, while a failed team query also skips the invitations, whose count then
  // stays at the 7 set below. Being unreachable keeps the teams visible; "not implemented" hides
  // them.
  const struct {
    const char* name;
    bool session;
    bool client;
    int teams;
    int invitations;
    std::optional<services::CloudFailure> teams_failure;
    std::optional<services::CloudFailure> invitations_failure;
    // What the pane shows.
    bool shows_teams;
    int team_count;
    int invitation_count;
    bool invitations_asked;
  } cases[] = {
      {"two teams, no invitations", true, false, 2, 0, std::nullopt, std::nullopt, true, 2, 0, true},
      {"a connected client without a session", false, true, 1, 3, std::nullopt, std::nullopt, true, 1, 3, true},
      {"no teams, one invitation", true, true, 0, 1, std::nullopt, std::nullopt, true, 0, 1, true},
      {"teams not implemented", true, true, 2, 0,
       failure(models::MarblewickErrorKind::notSupported, "Teams are Not Implemented on this server"), std::nullopt,
       false, 0, 7, false},
      {"teams unreachable", true, true, 2, 0,
       failure(models::MarblewickErrorKind::network, "The Internet connection appears to be offline."), std::nullopt,
       true, 0, 7, false},
      {"invitations unreachable", true, true, 2, 4, std::nullopt,
       failure(models::MarblewickErrorKind::network, "The Internet connection appears to be offline."), true, 2, 0,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The service and the state are shared by all rows, so recorded calls and planned failures are
    // cleared first; otherwise one row's failure would carry over into the next.
    teams_.calls.clear();
    teams_.failing.clear();
    teams_.teams = teams(c.teams);
    teams_.my_invitations = invitations(c.invitations);
    // Failures are keyed by the name of the query that is to fail.
    if (c.teams_failure) teams_.failing.emplace("fetch_teams", *c.teams_failure);
    if (c.invitations_failure) teams_.failing.emplace("fetch_my_invitations", *c.invitations_failure);
    cloud_.live_session.reset();
    if (c.session) cloud_.live_session = CloudSessionSummary{.user_id = "u1", .email = "ada@example.com"};
    state_->set_is_supabase_connected(c.client);
    // Counts from before, which a query that is not made leaves alone.
    state_->set_cached_team_count(5);
    state_->set_cached_invitation_count(7);
    // Drops the previous row's pane, so appear() starts with a new one that remembers nothing.
    pane_.reset();

    appear();
    EXPECT_TRUE(pane().is_marblewick_cloud_connected());
    EXPECT_EQ(pane().shows_teams(), c.shows_teams);
    EXPECT_EQ(pane().team_count(), c.team_count);
    EXPECT_EQ(pane().invitation_count(), c.invitation_count);
    // Compares the exact number, so asking twice fails as well as not asking.
    EXPECT_EQ(teams_.calls_of("fetch_my_invitations").size(), c.invitations_asked ? 1U : 0U);
  }
}

TEST_F(TeamsPaneTest, ARefreshShowsTheNoticeUntilTheTeamsAnswer) {
  cloud_.live_session = CloudSessionSummary{.user_id = "u1", .email = "ada@example.com"};
  teams_.teams = teams(1);
  appear();
  // Without this, the checks after the refresh could pass on a pane that had never shown any
  // teams.
  ASSERT_TRUE(pane().shows_teams());

  // Signed out meanwhile: the next refresh stops at the notice.
  cloud_.live_session.reset();
  test::wait(pane().load_team_data());
  EXPECT_FALSE(pane().is_marblewick_cloud_connected());
  EXPECT_FALSE(pane().teams_available());
  // The refresh withdraws the teams but leaves the count from the first load, since no new query
  // replaced it.
  EXPECT_EQ(pane().team_count(), 1);
}

TEST_F(TeamsPaneTest, ManageTeamsOpensTheTeamsWindow) {
  // Called without appear() and without a session: opening the window does not depend on loaded
  // data.
  pane().manageTeams();
  EXPECT_EQ(opened_, (std::vector<QString>{"teams"}));
}

TEST(TeamsPaneNotImplemented, OnlyTheWordsNotImplementedInAnyCaseMeanNoTeams) {
  // The phrase may stand anywhere in the text and in any case, but must match exactly otherwise:
  // two spaces between the words are enough to miss. An empty text does not match.
  const struct {
    const char* text;
    bool not_implemented;
  } cases[] = {
      {"Not Implemented", true},
      {"teams: NOT IMPLEMENTED yet", true},
      {"the function is not implemented", true},
      {"implemented", false},
      {"not  implemented", false},
      {"Not found", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The kind is unknown in every row, so the text alone decides the result.
    EXPECT_EQ(TeamsPaneController::means_not_implemented(
                  models::MarblewickError{models::MarblewickErrorKind::unknown, c.text}),
              c.not_implemented);
  }
}

}  // namespace teams_pane_tests
}  // namespace mw::views::settings
