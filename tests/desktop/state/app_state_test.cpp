/*
 * Pins what a freshly built AppState looks like from outside, and some rules its parts keep once
 * they are used. Two tables name the properties it declares, and one test walks them through Qt's
 * meta-object, so the property list and the tables have to change together. The later tests read
 * the plain state, open a notebook through the core, and drive setters, the sync counter, a list
 * model and a cancellable wait. Signal spies are made before the calls they watch, because a spy
 * counts only what is emitted after it connects.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariant>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/desktop/state/state_home.hpp"
#include "tests/support/manual_sleeper.hpp"

namespace mw::test {
namespace {

using state::AppState;
using state::DaemonControl;

using AppStateObjectTest = StateHome;

// The value carries its exact type as well as its content, since meta types are compared too: a
// row for an int property must hold an int, not a bool or a long long.
struct InitialProperty {
  const char* name;
  QVariant value;
};

// An empty optional wrapped as its own type. A default QVariant or an empty string has another
// meta type and would fail the type check.
QVariant no_text() { return QVariant::fromValue(std::optional<std::string>{}); }

// Bare literals become QVariants of bool or int; the other types go through fromValue to keep
// theirs. The sync steps start as an empty optional, which is not the same as 0, and isOnline is
// the one flag that starts true.
std::vector<InitialProperty> initial_properties() {
  return {
      {"isInitialized", false},
      {"rootDirectory", QVariant::fromValue(std::optional<models::Directory>{})},
      {"dictationState", QVariant::fromValue(ffi::DictationState{ffi::DictationState::Disabled{}})},
      {"selectedNoteId", no_text()},
      {"selectedNote", QVariant::fromValue(std::optional<models::Note>{})},
      {"metadataWasHidden", false},
      {"selectedNoteRemotelyModified", false},
      {"remoteModifyingDeviceName", no_text()},
      {"errorMessage", no_text()},
      {"databaseLockedMessage", no_text()},
      {"showConflictResolutionUI", false},
      {"cachedUserEmail", no_text()},
      {"cachedMirrorCount", 0},
      {"cachedMirrorEnabledCount", 0},
      {"cachedTeamCount", 0},
      {"cachedInvitationCount", 0},
      {"cachedConflictCount", 0},
      {"cachedIsMarblewickCloudConnected", false},
      {"cachedMarblewickCloudEmail", no_text()},
      {"cachedGitHubStatus", QVariant::fromValue(state::GitHubSyncStatus{state::GitHubSyncStatus::Disconnected{}})},
      {"isLoading", false},
      {"remotelyDeletedItem", QVariant::fromValue(std::optional<state::RemotelyDeletedItem>{})},
      {"editingTagsForNoteId", no_text()},
      {"editingWorkspacesForNoteId", no_text()},
      {"selectedDirectory", QVariant::fromValue(std::optional<models::Directory>{})},
      {"isOnline", true},
      {"isDaemonRunning", false},
      {"activeSyncCount", 0},
      {"currentSyncStep", QVariant::fromValue(std::optional<int>{})},
      {"totalSyncSteps", QVariant::fromValue(std::optional<int>{})},
      {"lastSyncCompletedAt", QVariant::fromValue(std::optional<models::Date>{})},
      {"consecutiveSyncFailures", 0},
      {"lastSyncError", no_text()},
      {"syncPhase", no_text()},
      {"permanentlyFailedSyncNotes", QVariant::fromValue(state::PermanentSyncFailures{})},
      {"showSyncExhaustionAlert", false},
      {"isSupabaseConnected", false},
      {"cloudSessionEnded", false},
      {"canSave", false},
  };
}

// Kept apart from the value table because these properties hand out pointers to models, which have
// no fixed value to compare; the row count is checked instead.
constexpr const char* published_lists[] = {"directories", "treeItems", "workspaces", "allWorkspacesForDisplay",
                                          "tags",        "mirrors",   "cachedDevices"};

TEST_F(AppStateObjectTest, EveryPublishedFieldStartsAtItsInitialValue) {
  const QMetaObject& meta = AppState::staticMetaObject;
  // With 39 values and 7 lists this ends at 46, which must equal propertyCount() less
  // propertyOffset(); the offset leaves out inherited properties such as objectName. A property
  // added to AppState without a row here makes the two differ.
  int checked = 0;
  for (const auto& [name, value] : initial_properties()) {
    SCOPED_TRACE(name);
    const int index = meta.indexOfProperty(name);
    // indexOfProperty gives -1 for an undeclared name, so a misspelt row stops the test before the
    // index is used.
    ASSERT_GE(index, 0);
    EXPECT_TRUE(meta.property(index).hasNotifySignal());
    const QVariant actual = state_->property(name);
    // QVariant's == promotes numbers, so an int 0 equals a long long 0. Comparing the types
    // separately catches a property whose type has changed while its value still matches.
    EXPECT_EQ(actual.metaType(), value.metaType());
    EXPECT_TRUE(actual == value);
    ++checked;
  }
  for (const char* name : published_lists) {
    SCOPED_TRACE(name);
    // Asking for the base class lets one loop cover all the lists. The result is null when the
    // property is absent or holds no such model, hence the check before rowCount().
    auto* list = state_->property(name).value<QAbstractListModel*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    ++checked;
  }
  // Every property the object declares is in one of the two tables.
  EXPECT_EQ(checked, meta.propertyCount() - meta.propertyOffset());
}

TEST_F(AppStateObjectTest, PlainStateAndConstantsStartAtTheirInitialValues) {
  const AppState& s = *state_;
  EXPECT_TRUE(s.notebook_index().empty());
  // One true operand fails the whole group, and the failure does not tell which one it was.
  EXPECT_FALSE(s.settings_cache().user_settings() || s.settings_cache().is_display_mode_save_skipped() ||
               s.settings_cache().device_id() || s.network_monitor() || s.mirror_syncs().watcher());
  EXPECT_FALSE(s.mirror_syncs().timer() || s.mirror_syncs().is_pass_owed_on_reconnect());
  EXPECT_TRUE(s.mirror_syncs().failed().empty());
  EXPECT_EQ(s.sync_status().last_counted_failure(), models::distant_past());
  EXPECT_TRUE(s.note_pushes().none_debounced() && s.live_changes().none_debounced() &&
              s.note_windows().running_timeouts() == 0);
  EXPECT_FALSE(s.settings_cache().is_preload_pending());
  EXPECT_TRUE(s.live_changes().no_reload_pending());
  EXPECT_FALSE(s.edited_note().known_version());
  EXPECT_TRUE(s.note_pushes().none_running());
  EXPECT_EQ(s.sync_session().generation(), 0);
  EXPECT_FALSE(s.live_changes().is_reconnecting() || s.live_changes().is_subscribing() ||
               s.sync_session().is_pulling());
  EXPECT_TRUE(s.live_changes().none_being_applied() && s.live_changes().none_held_over_pull() &&
              !s.live_changes().deleted_open_note());
  EXPECT_TRUE(s.push_queues().deletions().empty() && s.push_queues().folders_and_labels().empty() &&
              s.push_queues().notes().empty());
  EXPECT_FALSE(s.push_queues().retry_timer() || s.sync_session().retry_timer() || s.daemon().health_timer());
  EXPECT_EQ(s.push_queues().retry_interval(), std::chrono::seconds(30));
  EXPECT_EQ(s.sync_session().retry_attempts(), 0);
  EXPECT_FALSE(s.sync_session().is_initial_sync_complete());
  EXPECT_TRUE(s.note_windows().none());

  // The expected timings are written out as numbers, so changing a constant fails here until the
  // new figure is entered too.
  EXPECT_EQ(AppState::realtime_note_debounce_interval, std::chrono::milliseconds(200));
  EXPECT_EQ(AppState::sync_debounce_interval, std::chrono::milliseconds(500));
  EXPECT_EQ(AppState::max_sync_retry_attempts, 5);
  EXPECT_EQ(AppState::base_sync_retry_interval, std::chrono::seconds(30));
  EXPECT_EQ(AppState::max_sync_retry_interval, std::chrono::seconds(300));
  EXPECT_EQ(AppState::max_initial_sync_retry_attempts, 5);
  EXPECT_EQ(DaemonControl::health_check_interval, std::chrono::seconds(300));
  EXPECT_EQ(DaemonControl::start_verification_timeout, std::chrono::seconds(5));
  EXPECT_EQ(DaemonControl::start_verification_poll_interval, std::chrono::milliseconds(250));
}

TEST_F(AppStateObjectTest, TestBuiltStateStartsNoRuntimeYetHasAWorkingCore) {
  EXPECT_FALSE(state::core_runtime_started());
  // The core object answers: a notebook opens through it.
  auto opened = wait(state_->core().open_local_backend(config_dir().string()));
  // What follows << is evaluated only when the check fails, so error() is not asked of a result
  // that succeeded. Failing here also ends the test, as the next step asks the opened notebook for
  // its root.
  ASSERT_TRUE(opened) << opened.error().description();
  auto root = wait(state_->core().get_root_directory());
  EXPECT_TRUE(root) << root.error().description();
}

// The message starts as null, so null again is silent; the first text signals once and the same
// text a second time adds nothing.
TEST_F(AppStateObjectTest, SetterSignalsOnlyAChange) {
  QSignalSpy error_changes(state_.get(), &AppState::errorMessageChanged);
  state_->set_error_message(std::nullopt);
  EXPECT_EQ(error_changes.count(), 0);
  state_->set_error_message("Failed to load note: gone");
  state_->set_error_message("Failed to load note: gone");
  EXPECT_EQ(error_changes.count(), 1);
  EXPECT_EQ(state_->error_message(), "Failed to load note: gone");

  QSignalSpy online_changes(state_.get(), &AppState::isOnlineChanged);
  // isOnline starts true, so true is the unchanged case here and false the change.
  state_->set_is_online(true);
  EXPECT_EQ(online_changes.count(), 0);
  state_->set_is_online(false);
  EXPECT_EQ(online_changes.count(), 1);
}

// The count goes 0, 1, 2, 1, 0 and then stays at 0. Those are four changes and four signals; the
// surplus ended() calls, before the first began() and after the last matching one, neither lower
// the count nor signal.
TEST_F(AppStateObjectTest, ActiveSyncCountNeverGoesBelowZero) {
  QSignalSpy changes(state_.get(), &AppState::activeSyncCountChanged);
  state_->sync_status().ended();
  EXPECT_EQ(state_->active_sync_count(), 0);
  EXPECT_EQ(changes.count(), 0);
  state_->sync_status().began();
  state_->sync_status().began();
  state_->sync_status().ended();
  state_->sync_status().ended();
  state_->sync_status().ended();
  EXPECT_EQ(state_->active_sync_count(), 0);
  EXPECT_EQ(changes.count(), 4);
}

// Two tags share the id "t1" on purpose. Both keep their rows, in the order given, while find()
// answers with the later one, "again". Assigning an equal list returns false and does not reset
// the model, so the spy stays at 1.
TEST_F(AppStateObjectTest, PublishedListFindsRowsByIdAndResetsOnlyOnAChange) {
  auto& tags = *state_->tags();
  QSignalSpy resets(&tags, &QAbstractItemModel::modelReset);
  models::Tag first{.id = "t1", .name = "first"};
  models::Tag again{.id = "t1", .name = "again"};
  EXPECT_TRUE(tags.assign({first, again}));
  EXPECT_FALSE(tags.assign({first, again}));
  EXPECT_EQ(resets.count(), 1);
  ASSERT_NE(tags.find("t1"), nullptr);
  EXPECT_EQ(tags.find("t1")->name, "again");
  EXPECT_EQ(tags.find("t2"), nullptr);
  EXPECT_EQ(tags.data(tags.index(0), state::IdListModelBase::IdRole).toString(), QStringLiteral("t1"));
  EXPECT_EQ(tags.data(tags.index(1), state::IdListModelBase::ValueRole).value<models::Tag>(), again);
  // Two tags fill rows 0 and 1, so row 2 is the first past the end and must give an invalid
  // QVariant.
  EXPECT_FALSE(tags.data(tags.index(2), state::IdListModelBase::IdRole).isValid());
}

// Copies of a handle share one cancel state, so cancelling the copy, even a const one, cancels the
// original. A wait answers true when it ran its course and false when it was cancelled.
TEST_F(AppStateObjectTest, CancelledHandleEndsItsWaitAtOnce) {
  state::TaskHandle handle;
  const state::TaskHandle copy = handle;
  ManualSleeper sleeper{clock_};
  EXPECT_TRUE(wait(state::wait_on(sleeper, std::chrono::seconds(5), handle.token())));
  copy.cancel();
  EXPECT_TRUE(handle.is_cancelled());
  EXPECT_FALSE(wait(state::wait_on(sleeper, std::chrono::seconds(5), handle.token())));
  // Only the first wait reached the sleeper: the cancelled one was answered without asking it to
  // sleep.
  EXPECT_EQ(sleeper.waits().size(), 1U);
}

}  // namespace
}  // namespace mw::test
