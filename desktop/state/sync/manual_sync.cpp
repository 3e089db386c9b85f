// The user's own sync (Sync Now, the full sync of the settings) and the
// synced settings: automatic sync, the note display mode and git's remote.

#include <QPointer>

#include <QCoro/QCoroSignal>

#include <string>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/models/note_display_mode.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

models::MarblewickError gone() {
  return models::MarblewickError{models::MarblewickErrorKind::invalidState, "the application state is gone"};
}

}  // namespace

QCoro::Task<void> AppState::request_sync() { return sync_now(); }

QCoro::Task<void> AppState::sync_now() {
  QPointer<AppState> self(this);
  if (!is_supabase_connected_) {
    auto reloaded = co_await load_tree();
    if (self && !reloaded) {
      set_error_message("Failed to reload: " + bridge::to_model(reloaded.error()).description());
    }
    co_return;
  }
  if (sync_session_.is_initial_pass_running()) {
    // It pulls and pushes what this would: one sync, not two.
    co_await qCoro(this, &AppState::initialSyncEnded);
    co_return;
  }
  set_last_sync_error(std::nullopt);
  set_consecutive_sync_failures(0);

  std::optional<models::MarblewickError> failure;
  bool pushed_cleanly = false;
  auto pulled = co_await bound(self, pull_and_reload_tree());
  if (!pulled) {
    failure = pulled.error();
  } else {
    report_pull_errors(pulled->errors);
  }
  if (!failure) {
    auto pushed = co_await bound(self, sync_all_notes_to_cloud());
    if (!pushed) {
      failure = pushed.error();
    } else {
      report_push_errors(pushed->errors);
      report_encrypted_skips(*pulled, *pushed);
      report_conflicts_made(*pushed);
      pushed_cleanly = pushed->failed == 0 && pushed->conflicts_created == 0 && pushed->errors.empty();
    }
  }
  end_pull();
  // A session the cloud ended is said by its own notice.
  if (cloud_session_ended_) co_return;
  if (failure) {
    set_last_sync_error(std::optional<std::string>("Sync failed: " + failure->description()));
    co_return;
  }
  // Every note was just pushed: a clean push leaves none waiting. The
  // deletions and folders that wait are tried now too.
  if (pushed_cleanly) push_queues_.notes().clear();
  if (pending_retry_count() > 0) co_await process_sync_retry_queue();
}

QCoro::Task<SyncOutcome> AppState::run_full_sync() {
  QPointer<AppState> self(this);
  auto pulled = co_await bound(self, pull_and_reload_tree(), std::unexpected(gone()));
  if (!pulled) {
    end_pull();
    co_return pulled;
  }
  auto pushed = co_await bound(self, sync_all_notes_to_cloud(), std::unexpected(gone()));
  end_pull();
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  models::SyncAllResult sum = *pulled;
  sum.synced += pushed->synced;
  sum.skipped += pushed->skipped;
  sum.failed += pushed->failed;
  sum.conflicts_created += pushed->conflicts_created;
  sum.directories_synced += pushed->directories_synced;
  sum.errors.insert(sum.errors.end(), pushed->errors.begin(), pushed->errors.end());
  sum.snapshot_stale = pulled->snapshot_stale || pushed->snapshot_stale;
  sum.encrypted_skipped_vault_locked += pushed->encrypted_skipped_vault_locked;
  co_return sum;
}

bool AppState::is_sync_enabled() const { return settings_cache_.is_sync_enabled(); }

QCoro::Task<SettingsOutcome> AppState::set_sync_enabled(bool enabled) {
  QPointer<AppState> self(this);
  ffi::FfiUserSettings settings = settings_cache_.user_settings_or_defaults();
  settings.auto_sync = enabled;
  auto stored = co_await bound(self, store_user_settings(std::move(settings)), std::unexpected(gone()));
  if (stored && enabled) {
    // What was held back while sync was off goes now.
    if (is_supabase_connected_ && !sync_session_.is_initial_sync_complete() && !live_changes_.is_subscribing()) {
      // Its pull sends the deletions queued meanwhile first.
      start_initial_sync();
    } else {
      push_queued_deletions();
    }
    start_sync_retry_timer_if_needed();
  }
  co_return stored;
}

QCoro::Task<SettingsOutcome> AppState::store_user_settings(ffi::FfiUserSettings settings) {
  QPointer<AppState> self(this);
  if (is_supabase_connected_ && options_.cloud.settings != nullptr) {
    auto saved =
        co_await bound(self, options_.cloud.settings->save(bridge::to_model(settings), true), std::unexpected(gone()));
    if (!saved) co_return std::unexpected(saved.error().to_error());
  }
  local_preferences_.set_user_settings(bridge::to_model(settings));
  settings_cache_.keep_user_settings(std::move(settings));
  co_return SettingsOutcome{};
}

QCoro::Task<void> AppState::save_note_display_mode(bool show_file_name) {
  if (settings_cache_.take_display_mode_save_skip()) co_return;
  const std::string mode = models::note_display_mode::mode_from_show_file_name(show_file_name);
  const auto& held = settings_cache_.user_settings();
  if (held && held->note_display_mode == mode) co_return;
  QPointer<AppState> self(this);
  ffi::FfiUserSettings base = settings_cache_.user_settings_or_defaults();
  if (base.note_display_mode == mode) {
    settings_cache_.keep_user_settings(std::move(base));
    co_return;
  }
  base.note_display_mode = mode;
  auto stored = co_await store_user_settings(std::move(base));
  if (self && !stored) app_state_log().error("Failed to save note display mode: {}", stored.error().description());
}

QCoro::Task<SettingsOutcome> AppState::update_user_settings(std::optional<std::string> git_remote,
                                                            std::optional<std::string> git_branch) {
  ffi::FfiUserSettings settings = settings_cache_.user_settings_or_defaults();
  settings.git_remote = std::move(git_remote);
  settings.git_branch = std::move(git_branch);
  co_return co_await store_user_settings(std::move(settings));
}

QCoro::Task<void> AppState::retry_permanently_failed_notes() {
  set_permanently_failed_sync_notes({});
  // The notes go up with the full push; the deletions given up are queued
  // again, as the push does not send them.
  for (const auto& [note_id, error] : push_queues_.take_given_up_deletions()) push_queues_.deletions().set(note_id, 0);
  set_show_sync_exhaustion_alert(false);
  co_await sync_now();
}

}  // namespace mw::state
