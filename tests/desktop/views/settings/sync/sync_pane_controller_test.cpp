// The Sync pane over the application state and the real core in a
// temporary home, with the cloud account's session set by the test: the
// cached values shown at once and the fresh ones after, opening the pane
// storing nothing, the Cloud Sync switch changed only through its
// confirmation and always to the value asked for, a refused store shown
// without another try, Sync Now running one sync at a time and keeping the
// last good time after a failure, and the Git names checked before they
// are stored.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/auth/memory_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/settings_service.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/sync/github_link_controller.hpp"
#include "desktop/views/settings/sync/sync_pane_controller.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/settings/fake_cloud_account.hpp"
#include "tests/support/fake_url_opener.hpp"

namespace mw::views::settings {
namespace sync_pane_tests {

using namespace std::chrono_literals;
using test::wait;

bool settles(const std::function<bool()>& done) { return QTest::qWaitFor(done, 15000); }

class SyncPaneTest : public test::StateOptionsHome {
 protected:
  void SetUp() override { start(test_options()); }
  void TearDown() override {
    pane_.reset();
    state_.reset();
    (void)mw::work::work_pool().waitForDone(5000);
    settle_waiting_calls();
  }

  void start(state::AppStateOptions options) {
    pane_.reset();
    state_.reset();
    state_ = std::make_unique<state::AppState>(std::move(options));
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
    pane_ = std::make_unique<SyncPaneController>(SyncPaneParts{.state = *state_,
                                                               .cloud = cloud_,
                                                               .clock = clock_,
                                                               .timers = timers_,
                                                               .url_opener = opener_,
                                                               .open_conflicts = [this] { ++conflict_screens_; }});
  }

  // Signed in as far as the core is concerned, with the cloud's copy of the
  // settings behind a client that was never configured: every store there
  // fails, and so every store fails.
  void start_with_unreachable_settings_row() {
    auto options = test_options();
    options.cloud.settings = &unreachable_row_;
    start(std::move(options));
    state_->set_is_supabase_connected(true);
  }

  void sign_in(std::string email = "ada@example.com") {
    cloud_.live_session = CloudSessionSummary{.user_id = "8d0f5a52-0000-4000-8000-000000000001", .email = std::move(email)};
  }

  void store(ffi::FfiUserSettings settings) {
    auto stored = wait(state_->store_user_settings(std::move(settings)));
    ASSERT_TRUE(stored) << stored.error().description();
  }

  // What this machine keeps, as a restart would read it.
  [[nodiscard]] std::optional<models::UserSettings> kept() const { return state_->local_preferences().user_settings(); }

  test::FakeCloudAccount cloud_;
  test::ManualViewTimers timers_{clock_};
  test::FakeUrlOpener opener_;
  int conflict_screens_ = 0;
  services::SupabaseClientManager never_configured_{std::make_unique<MemoryTokenStorage>()};
  services::SettingsService settings_service_{never_configured_};
  state::ServiceCloudUserSettings unreachable_row_{settings_service_};
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<SyncPaneController> pane_;
};

TEST_F(SyncPaneTest, ShowsTheCachedValuesAtOnceAndTheFreshOnesAfter) {
  store(ffi::FfiUserSettings{.auto_sync = true, .git_remote = "upstream", .git_branch = "trunk"});
  state_->set_cached_conflict_count(3);
  state_->set_cached_is_marblewick_cloud_connected(true);
  state_->set_cached_marblewick_cloud_email(std::string("cached@example.com"));
  state_->set_cached_github_status(
      state::GitHubSyncStatus{state::GitHubSyncStatus::Connected{.repo_owner = "ada", .repo_name = "notes", .branch = "main"}});
  state_->set_last_sync_completed_at(models::Date(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now())));
  // The state holds the core connected, so the account is asked of the
  // core, which has no signed-in user.
  state_->set_is_supabase_connected(true);

  QCoro::Task<void> loading = pane_->load_status();
  // Before anything was awaited.
  EXPECT_EQ(pane_->conflict_count(), 3);
  EXPECT_TRUE(pane_->is_cloud_connected());
  EXPECT_EQ(pane_->cloud_email(), "cached@example.com");
  EXPECT_TRUE(pane_->is_sync_enabled());
  EXPECT_EQ(pane_->last_sync_text(), "just now");
  EXPECT_EQ(pane_->github_link()->status(), "connected");
  EXPECT_EQ(pane_->local_git_remote(), "upstream");
  EXPECT_EQ(pane_->local_git_branch(), "trunk");

  wait(std::move(loading));
  // No user, no conflicts and no GitHub token in the home.
  EXPECT_EQ(pane_->conflict_count(), 0);
  EXPECT_FALSE(pane_->is_cloud_connected());
  EXPECT_FALSE(pane_->has_cloud_email());
  EXPECT_FALSE(pane_->is_sync_enabled());
  EXPECT_FALSE(pane_->has_last_sync());
  EXPECT_EQ(pane_->github_link()->status(), "disconnected");
  EXPECT_EQ(pane_->local_git_remote(), "upstream");
  EXPECT_EQ(pane_->local_git_branch(), "trunk");
}

TEST_F(SyncPaneTest, OpeningThePaneStoresNothing) {
  struct Case {
    const char* name;
    bool signed_in;
    std::optional<bool> stored_auto_sync;
    bool shown;
  };
  // Signed out, the switch shows off over a stored on; signed in, on over
  // a setting never made. Either would be stored by a pane that saved what
  // it shows.
  for (const Case& c : {Case{"signed out", false, true, false}, Case{"signed in", true, std::nullopt, true}}) {
    SCOPED_TRACE(c.name);
    start(test_options());
    if (c.signed_in) sign_in();
    store(ffi::FfiUserSettings{.auto_sync = c.stored_auto_sync, .git_remote = "origin"});
    const std::optional<ffi::FfiUserSettings> before = state_->settings_cache().user_settings();
    const std::optional<models::UserSettings> kept_before = kept();

    wait(pane_->load_status());
    pane_->appear();
    wait(pane_->load_status());
    // Anything the loads left queued has run.
    QTest::qWait(50);

    EXPECT_EQ(pane_->is_sync_enabled(), c.shown);
    EXPECT_FALSE(pane_->show_sync_confirmation());
    EXPECT_EQ(state_->settings_cache().user_settings(), before);
    EXPECT_EQ(kept(), kept_before);
  }
}

TEST_F(SyncPaneTest, TheSwitchChangesOnlyThroughItsConfirmationAndToTheValueAsked) {
  struct Case {
    const char* name;
    bool stored;
    const char* title;
    const char* message;
    const char* action;
  };
  const std::vector<Case> cases = {
      {"on to off", true, "Turn Off Cloud Sync?",
       "Notes stop syncing with Marblewick Cloud until you turn Cloud Sync on again.", "Turn Off"},
      {"off to on", false, "Turn On Cloud Sync?", "Your notes will sync with Marblewick Cloud across all your devices.",
       "Turn On"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(test_options());
    sign_in();
    store(ffi::FfiUserSettings{.auto_sync = c.stored});
    wait(pane_->load_status());
    ASSERT_EQ(pane_->is_sync_enabled(), c.stored);
    const bool asked = !c.stored;

    // Asked, and cancelled: nothing moves.
    pane_->requestSyncEnabled(asked);
    ASSERT_TRUE(pane_->show_sync_confirmation());
    EXPECT_EQ(pane_->sync_confirmation_title(), c.title);
    EXPECT_EQ(pane_->sync_confirmation_message(), c.message);
    EXPECT_EQ(pane_->sync_confirmation_action(), c.action);
    EXPECT_EQ(pane_->is_sync_enabled(), c.stored) << "the switch shows the stored value while asking";
    pane_->cancelSyncChange();
    EXPECT_FALSE(pane_->show_sync_confirmation());
    EXPECT_EQ(pane_->is_sync_enabled(), c.stored);
    EXPECT_EQ(state_->is_sync_enabled(), c.stored);

    // Asked and confirmed twice, as a double click would: the value asked
    // for, once, never flipped back.
    pane_->requestSyncEnabled(asked);
    QCoro::Task<void> first = pane_->confirm_sync_change();
    QCoro::Task<void> second = pane_->confirm_sync_change();
    wait(std::move(first));
    wait(std::move(second));
    ASSERT_TRUE(settles([&] { return !pane_->is_syncing(); }));
    EXPECT_EQ(pane_->is_sync_enabled(), asked);
    EXPECT_EQ(state_->is_sync_enabled(), asked);
    ASSERT_TRUE(kept().has_value());
    EXPECT_EQ(kept()->auto_sync, asked);
    EXPECT_FALSE(pane_->has_sync_setting_error());

    // Asking for what it shows already asks nothing; a stale confirmation
    // stores nothing.
    pane_->requestSyncEnabled(asked);
    EXPECT_FALSE(pane_->show_sync_confirmation());
    wait(pane_->confirm_sync_change());
    EXPECT_EQ(state_->is_sync_enabled(), asked);

    // And loading again shows it, storing nothing.
    wait(pane_->load_status());
    EXPECT_EQ(pane_->is_sync_enabled(), asked);
  }
}

TEST_F(SyncPaneTest, TurningSyncOnRunsASync) {
  sign_in();
  store(ffi::FfiUserSettings{.auto_sync = false});
  wait(pane_->load_status());
  // A note the state has not seen: only a sync (here, signed out of the
  // core, a reload of the notebook) shows it.
  auto made = wait(state_->core().create_note(state_->root_directory()->id, "Behind", note_file("Behind")));
  ASSERT_TRUE(made) << made.error().description();
  ASSERT_FALSE(state_->notebook_index().note(made->id).has_value());

  pane_->requestSyncEnabled(true);
  wait(pane_->confirm_sync_change());
  EXPECT_TRUE(state_->notebook_index().note(made->id).has_value());
  EXPECT_FALSE(pane_->is_syncing());
}

TEST_F(SyncPaneTest, ARefusedStoreShowsTheStoredValueAndTheReasonWithoutTryingAgain) {
  start_with_unreachable_settings_row();
  sign_in();
  wait(pane_->load_status());
  ASSERT_TRUE(pane_->is_sync_enabled()) << "never set: on";
  // What the same store answers when asked directly.
  auto refused = wait(state_->set_sync_enabled(false));
  ASSERT_FALSE(refused);
  const QString reason = QString::fromUtf8(kit::UserFriendlyError::message(refused.error()));
  ASSERT_FALSE(reason.isEmpty());

  QSignalSpy shown(pane_.get(), &SyncPaneController::syncEnabledChanged);
  pane_->requestSyncEnabled(false);
  wait(pane_->confirm_sync_change());
  EXPECT_TRUE(pane_->is_sync_enabled());
  EXPECT_EQ(pane_->sync_setting_error(), reason);
  EXPECT_FALSE(pane_->is_saving_sync_setting());
  EXPECT_FALSE(pane_->show_sync_confirmation());
  EXPECT_TRUE(state_->is_sync_enabled());
  EXPECT_FALSE(pane_->is_syncing()) << "no sync after a refused store";

  // Nothing goes on by itself after it.
  const auto changes = shown.count();
  QTest::qWait(100);
  EXPECT_EQ(shown.count(), changes);
  EXPECT_FALSE(pane_->is_saving_sync_setting());

  // A store that works clears the reason.
  start(test_options());
  sign_in();
  wait(pane_->load_status());
  pane_->requestSyncEnabled(false);
  wait(pane_->confirm_sync_change());
  EXPECT_FALSE(pane_->has_sync_setting_error());
  EXPECT_FALSE(pane_->is_sync_enabled());
}

TEST_F(SyncPaneTest, TwoQuickSyncNowPressesRunOneSync) {
  start_with_unreachable_settings_row();
  sign_in();
  wait(pane_->load_status());
  ASSERT_TRUE(pane_->can_sync_now());

  pane_->syncNow();
  ASSERT_TRUE(pane_->is_syncing());
  EXPECT_FALSE(pane_->can_sync_now()) << "the button is disabled meanwhile";
  ASSERT_EQ(state_->active_sync_count(), 1);
  pane_->syncNow();
  EXPECT_EQ(state_->active_sync_count(), 1) << "the second press started no sync of its own";

  ASSERT_TRUE(settles([&] { return !pane_->is_syncing(); }));
  EXPECT_EQ(state_->active_sync_count(), 0);
  EXPECT_TRUE(state_->last_sync_error().has_value()) << "the one sync ran to its end";
  EXPECT_TRUE(pane_->can_sync_now());
}

// A save over a version it did not start from leaves a conflict in the
// notebook; the pane, open meanwhile, counts it once a sync has ended.
TEST_F(SyncPaneTest, AConflictMadeWhileThePaneIsOpenIsCountedWhenTheSyncEnds) {
  sign_in();
  store(ffi::FfiUserSettings{.auto_sync = true});
  wait(pane_->load_status());
  ASSERT_EQ(pane_->conflict_count(), 0);
  bridge::MarblewickCore& core = state_->core();
  auto made = wait(core.create_note(state_->root_directory()->id, "Clash", note_file("Clash")));
  ASSERT_TRUE(made) << made.error().description();
  auto first = wait(core.update_note_content_versioned(made->id, "first words\n", made->version_number));
  ASSERT_TRUE(first) << first.error().description();
  auto late = wait(core.update_note_content_versioned(made->id, "late words\n", made->version_number));
  ASSERT_TRUE(late) << late.error().description();
  ASSERT_TRUE(std::holds_alternative<ffi::FfiUpdateResult::Conflict>(late->value)) << "a conflict in the notebook";

  pane_->syncNow();
  ASSERT_TRUE(settles([&] { return !pane_->is_syncing(); }));
  EXPECT_EQ(pane_->conflict_count(), 1);
}

TEST_F(SyncPaneTest, SyncNowNeedsAConnectedAccount) {
  wait(pane_->load_status());
  ASSERT_FALSE(pane_->is_cloud_connected());
  EXPECT_FALSE(pane_->can_sync_now());
  pane_->syncNow();
  EXPECT_FALSE(pane_->is_syncing());
  EXPECT_EQ(state_->active_sync_count(), 0);
}

TEST_F(SyncPaneTest, AFailedSyncLeavesLastSyncAsItWasAndShowsWhy) {
  // The core is not signed in to the cloud while the state says it is:
  // the pull fails.
  start_with_unreachable_settings_row();
  sign_in();
  const models::Date earlier = std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now());
  state_->set_last_sync_completed_at(earlier);
  clock_.advance(5min);
  pane_->appear();
  wait(pane_->load_status());
  ASSERT_EQ(pane_->last_sync_text(), "5 minutes ago");
  EXPECT_FALSE(pane_->has_last_sync_error());

  clock_.advance(2min);
  wait(pane_->perform_sync());
  ASSERT_TRUE(state_->last_sync_error().has_value()) << "the sync was to fail";
  EXPECT_EQ(pane_->last_sync_time(), earlier);
  EXPECT_EQ(pane_->last_sync_text(), "7 minutes ago");
  EXPECT_EQ(pane_->last_sync_error(), QString::fromStdString(*state_->last_sync_error()));
  EXPECT_FALSE(pane_->is_syncing());
}

TEST_F(SyncPaneTest, LastSyncIsWordedAgainAsThePaneComesIntoView) {
  sign_in();
  state_->set_last_sync_completed_at(std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now()));
  wait(pane_->load_status());
  ASSERT_EQ(pane_->last_sync_text(), "just now");

  clock_.advance(3h);
  QSignalSpy reworded(pane_.get(), &SyncPaneController::lastSyncChanged);
  pane_->appear();
  EXPECT_GE(reworded.count(), 1);
  EXPECT_EQ(pane_->last_sync_text(), "3 hours ago");
}

TEST_F(SyncPaneTest, TheAccountShownFollowsTheSessionAndTheCore) {
  // No session, the core not connected: not signed in, whatever the cache.
  state_->set_cached_is_marblewick_cloud_connected(true);
  wait(pane_->load_status());
  EXPECT_FALSE(pane_->is_cloud_connected());
  EXPECT_FALSE(pane_->has_cloud_email());
  EXPECT_EQ(cloud_.connect_calls, 0);

  // No session while the state holds the core connected, but the core has
  // no user: not signed in.
  state_->set_is_supabase_connected(true);
  wait(pane_->load_status());
  EXPECT_FALSE(pane_->is_cloud_connected());
  state_->set_is_supabase_connected(false);

  // A session: signed in as its user, and the core connected to it once.
  sign_in("ada@example.com");
  cloud_.on_connected = [&] { state_->set_is_supabase_connected(true); };
  wait(pane_->load_status());
  EXPECT_TRUE(pane_->is_cloud_connected());
  EXPECT_EQ(pane_->cloud_email(), "ada@example.com");
  EXPECT_EQ(cloud_.connect_calls, 1);
  wait(pane_->load_status());
  EXPECT_EQ(cloud_.connect_calls, 1) << "connected already";

  // A session without an address: signed in, no "Account" row.
  sign_in("");
  wait(pane_->load_status());
  EXPECT_TRUE(pane_->is_cloud_connected());
  EXPECT_FALSE(pane_->has_cloud_email());

  // A connection that fails still shows the session's account.
  start(test_options());
  sign_in("grace@example.com");
  cloud_.connects = false;
  cloud_.on_connected = nullptr;
  wait(pane_->load_status());
  EXPECT_TRUE(pane_->is_cloud_connected());
  EXPECT_EQ(pane_->cloud_email(), "grace@example.com");
  EXPECT_FALSE(state_->is_supabase_connected());
}

TEST_F(SyncPaneTest, ResolveConflictsOpensTheConflictScreen) {
  pane_->openConflicts();
  EXPECT_EQ(conflict_screens_, 1);
}

TEST_F(SyncPaneTest, GitNamesThatBreakARuleAreRefusedAndNothingIsStored) {
  store(ffi::FfiUserSettings{.git_remote = "origin", .git_branch = "main"});
  wait(pane_->load_status());
  struct Case {
    const char* remote;
    const char* branch;
    const char* refusal;
  };
  const std::vector<Case> cases = {
      {"--upload-pack", "main", "git remote name cannot start with '-'"},
      {"a b", "main", "git remote name contains invalid characters (use alphanumeric, underscore, or hyphen)"},
      {"", "main", "git remote name is empty"},
      {"origin", "a b", "git branch name contains invalid characters"},
      {"origin", "--upload-pack=touch", "git branch name cannot start with '-' or '.'"},
      {"origin", "", "git branch name is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remote) + " / " + c.branch);
    pane_->set_local_git_remote(QString::fromUtf8(c.remote));
    pane_->set_local_git_branch(QString::fromUtf8(c.branch));
    wait(pane_->save_local_git_settings());
    EXPECT_EQ(pane_->git_settings_error(), c.refusal);
    EXPECT_FALSE(pane_->is_saving_git_settings());
    // The fields keep what was typed, and nothing reached the settings.
    EXPECT_EQ(pane_->local_git_remote(), c.remote);
    EXPECT_EQ(pane_->local_git_branch(), c.branch);
    ASSERT_TRUE(state_->settings_cache().user_settings().has_value());
    EXPECT_EQ(state_->settings_cache().user_settings()->git_remote, "origin");
    EXPECT_EQ(state_->settings_cache().user_settings()->git_branch, "main");
    ASSERT_TRUE(kept().has_value());
    EXPECT_EQ(kept()->git_remote, "origin");
    EXPECT_EQ(kept()->git_branch, "main");
  }
}

TEST_F(SyncPaneTest, GitNamesAreStoredTrimmedAndLoadedAgain) {
  wait(pane_->load_status());
  EXPECT_EQ(pane_->local_git_remote(), "origin") << "nothing stored yet";
  EXPECT_EQ(pane_->local_git_branch(), "main");

  pane_->set_local_git_remote(QStringLiteral("  upstream "));
  pane_->set_local_git_branch(QStringLiteral(" feature/notes\t"));
  wait(pane_->save_local_git_settings());
  EXPECT_FALSE(pane_->has_git_settings_error());
  EXPECT_EQ(pane_->local_git_remote(), "upstream");
  EXPECT_EQ(pane_->local_git_branch(), "feature/notes");
  ASSERT_TRUE(kept().has_value());
  EXPECT_EQ(kept()->git_remote, "upstream");
  EXPECT_EQ(kept()->git_branch, "feature/notes");

  // A pane made afresh reads them back.
  start(test_options());
  wait(pane_->load_status());
  EXPECT_EQ(pane_->local_git_remote(), "upstream");
  EXPECT_EQ(pane_->local_git_branch(), "feature/notes");
}

TEST_F(SyncPaneTest, AGitStoreThatFailsShowsWhyAndKeepsWhatWasTyped) {
  start_with_unreachable_settings_row();
  wait(pane_->load_status());
  pane_->set_local_git_remote(QStringLiteral("upstream"));
  pane_->set_local_git_branch(QStringLiteral("trunk"));
  auto refused = wait(state_->update_user_settings(std::string("upstream"), std::string("trunk")));
  ASSERT_FALSE(refused);

  wait(pane_->save_local_git_settings());
  EXPECT_EQ(pane_->git_settings_error(), QString::fromUtf8(kit::UserFriendlyError::message(refused.error())));
  EXPECT_FALSE(pane_->is_saving_git_settings());
  EXPECT_EQ(pane_->local_git_remote(), "upstream");
  EXPECT_EQ(pane_->local_git_branch(), "trunk");
  EXPECT_FALSE(kept().has_value() && kept()->git_remote == "upstream");
}

TEST_F(SyncPaneTest, WhatIsTypedSurvivesALoad) {
  store(ffi::FfiUserSettings{.git_remote = "origin", .git_branch = "main"});
  pane_->set_local_git_remote(QStringLiteral("mirror"));
  wait(pane_->load_status());
  EXPECT_EQ(pane_->local_git_remote(), "mirror");
}

}  // namespace sync_pane_tests
}  // namespace mw::views::settings
