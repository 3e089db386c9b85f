// The Teams pane and the state's team counts over the real team service,
// signed in to the hosted backend's emulator, and the Account pane over a
// core connected to it: what the cloud holds is what the panes show.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/views/settings/account/account_pane_controller.hpp"
#include "desktop/views/settings/teams/teams_pane_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/settings/fake_cloud_account.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::settings {
namespace teams_pane_cloud_tests {

// The invitation test relies on this one address being both the signed-in user's and the one on
// the invitation row.
constexpr const char *email = "ada@example.com";
constexpr const char *password = "correct horse battery";

// The team service reads no device.
class NoDevice final : public services::CurrentDevice {
public:
  [[nodiscard]] std::optional<std::string> current_device_id() const override {
    return std::nullopt;
  }
};

class CloudPaneTest : public test::StateOptionsHome {
protected:
  // The order matters: the user signs in, the tokens go to the store, the manager is configured
  // over that store, and then the state and the services are built on top of it.
  void SetUp() override {
    // The emulator judges the tokens' expiry on the manager's clock.
    emulator_.clock().set(std::chrono::duration_cast<std::chrono::microseconds>(
                              clock_.wall_now().time_since_epoch())
                              .count());
    emulator_.auth().add_user(email, password);
    tokens_ = emulator_.auth().sign_in(email, password);
    // A fatal failure here skips the test body but not TearDown, which is why TearDown checks
    // state_ for null.
    ASSERT_TRUE(tokens_);
    // Seconds on clock_, the clock the manager is given, because expires_in is a length in
    // seconds. An expires_in of 3600 would put the expiry one hour after clock_'s present reading.
    const auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(
            clock_.wall_now().time_since_epoch())
            .count());
    ASSERT_TRUE(DaemonTokenStorage(nullptr, store_.path())
                    .store_tokens(AuthTokens{
                        .access_token = SecretString(tokens_->access_token),
                        .refresh_token = SecretString(tokens_->refresh_token),
                        .user_id = tokens_->user_id,
                        .email = tokens_->email,
                        .expires_at = now + static_cast<std::uint64_t>(
                                                tokens_->expires_in)}));
    // A second storage object over the same path, so the manager can reach the tokens written
    // above. The seams are plain pointers to fixture members, which have to outlive the manager.
    manager_ = std::make_unique<services::SupabaseClientManager>(
        std::make_unique<DaemonTokenStorage>(nullptr, store_.path()),
        services::ManagerSeams{
            .clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
    auto configured = test::wait(manager_->configure(services::CloudEndpoint{
        .url = emulator_.base_url(),
        .anon_key = SecretString(emulator_.anon_key())}));
    ASSERT_TRUE(configured) << configured.error().full_description;

    state_ = std::make_unique<state::AppState>(test_options());
    // Built in order of dependence: encryption needs the state's core, notes need the manager and
    // encryption, and teams need the manager and notes.
    encryption_.emplace(state_->core(), paths());
    notes_.emplace(*manager_, *encryption_, device_);
    teams_.emplace(*manager_, *notes_);
    // Attached before initialize(), so the team service is already in place when the state starts
    // up.
    state_->attach_core_cloud_services(&*teams_, nullptr);
    test::wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized())
        << state_->error_message().value_or("no error");
  }
  void TearDown() override {
    // The result is dropped because this runs after tests that never connected the core as well.
    if (state_)
      (void)test::wait(state_->core().disconnect_supabase());
    // The state was handed a pointer to the team service, so it goes first; the services then go
    // before the manager they were built on.
    state_.reset();
    teams_.reset();
    notes_.reset();
    encryption_.reset();
    manager_.reset();
  }

  // A team of the signed-in user, as the backend keeps it.
  void seed_team(const std::string &name) {
    emulator_.seed("teams",
                   nlohmann::json::array(
                       {{{"name", name}, {"owner_id", tokens_->user_id}}}));
    // The seeded row carries no id, so the id is read back from the last row. This relies on the
    // new team being at the end.
    const std::string team =
        emulator_.rows("teams").back()["id"].get<std::string>();
    // The membership row is what makes the team count for the user; an owner_id alone does not, as
    // the team "Others" in the invitation test shows.
    emulator_.seed("team_members",
                   nlohmann::json::array({{{"team_id", team},
                                           {"user_id", tokens_->user_id},
                                           {"role", "owner"}}}));
  }

  test::cloud::CloudEmulator emulator_;
  // Declared ahead of manager_, like worker_. Members are destroyed in reverse order, so both
  // outlive the manager that points at them.
  test::ManualSleeper sleeper_{clock_};
  test::TempDir store_;
  services::NetworkWorker worker_;
  std::optional<test::cloud::Tokens> tokens_;
  std::unique_ptr<services::SupabaseClientManager> manager_;
  NoDevice device_;
  std::optional<services::EncryptionService> encryption_;
  std::optional<services::NoteService> notes_;
  std::optional<services::CloudTeamService> teams_;
  std::unique_ptr<state::AppState> state_;
  test::FakeCloudAccount cloud_;
};

TEST_F(CloudPaneTest, TwoTeamsAndNoInvitationsShowTheBadgeAndNoPendingRow) {
  seed_team("Crew");
  seed_team("Band");
  cloud_.live_session =
      CloudSessionSummary{.user_id = tokens_->user_id, .email = email};
  state_->set_is_supabase_connected(true);

  // The cache the pane opens on counts them too.
  test::wait(state_->preload_settings_cache());
  // Checked before a pane exists, so these numbers can't have come from the pane's own loading.
  EXPECT_EQ(state_->cached_team_count(), 2);
  EXPECT_EQ(state_->cached_invitation_count(), 0);

  // Captured by reference in the pane's callback, so it is declared before the pane and outlives
  // it.
  std::vector<QString> opened;
  TeamsPaneController pane(TeamsPaneParts{
      .state = *state_, .cloud = cloud_, .open_window = [&](const QString &id) {
        opened.push_back(id);
      }});
  // Waits for the whole load to finish; the counts read below are then the answered ones.
  test::wait(pane.appeared());
  EXPECT_TRUE(pane.shows_teams());
  EXPECT_EQ(pane.team_count(), 2);
  EXPECT_EQ(pane.invitation_count(), 0);
  pane.manageTeams();
  EXPECT_EQ(opened, (std::vector<QString>{"teams"}));
}

TEST_F(CloudPaneTest, AnInvitationToTheUserIsPending) {
  seed_team("Crew");
  // Seeded by hand rather than with seed_team(), which would add a membership as well and raise
  // the expected team count from 1 to 2.
  emulator_.seed("teams",
                 nlohmann::json::array(
                     {{{"name", "Others"}, {"owner_id", tokens_->user_id}}}));
  const std::string other =
      emulator_.rows("teams").back()["id"].get<std::string>();
  // The invitation names the user by email address alone; the row holds no user id.
  emulator_.seed(
      "team_invitations",
      nlohmann::json::array({{{"team_id", other}, {"email", email}}}));
  cloud_.live_session =
      CloudSessionSummary{.user_id = tokens_->user_id, .email = email};

  TeamsPaneController pane(
      TeamsPaneParts{.state = *state_, .cloud = cloud_, .open_window = {}});
  test::wait(pane.appeared());
  EXPECT_TRUE(pane.shows_teams());
  EXPECT_EQ(pane.team_count(), 1);
  EXPECT_EQ(pane.invitation_count(), 1);
}

TEST_F(CloudPaneTest, TheCoresSignedInUserNamesTheAccount) {
  // One hour ahead on the system's clock, unlike the expiry in SetUp, which is counted from
  // clock_.
  const auto expires_at = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count() +
      3600);
  auto connected = test::wait(state_->core().connect_supabase(
      emulator_.base_url(), emulator_.anon_key(),
      SecretString(tokens_->access_token), SecretString(tokens_->refresh_token),
      tokens_->user_id, tokens_->email, expires_at));
  ASSERT_TRUE(connected) << connected.error().description();
  // A session that says otherwise does not win over the core.
  cloud_.live_session =
      CloudSessionSummary{.user_id = "someone", .email = "session@example.com"};
  // Core, session and cache now hold three different addresses, so the text shown tells which
  // source was used.
  state_->set_cached_user_email("cached@example.com");

  AccountPaneController pane(
      AccountPaneParts{.state = *state_, .cloud = cloud_, .on_sign_out = {}});
  test::wait(pane.appeared());
  EXPECT_EQ(pane.email_text(), email);
}

} // namespace teams_pane_cloud_tests
} // namespace mw::views::settings
