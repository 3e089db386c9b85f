// The synced settings: automatic sync, the note display mode and git's
// remote; and the retry of the notes given up. The user's own syncs are
// the session's (sync_session.cpp).

#include <QPointer>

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

bool AppState::is_sync_enabled() const { return settings_cache_.is_sync_enabled(); }

QCoro::Task<SettingsOutcome> AppState::set_sync_enabled(bool enabled) {
  QPointer<AppState> self(this);
  ffi::FfiUserSettings settings = settings_cache_.user_settings_or_defaults();
  settings.auto_sync = enabled;
  auto stored = co_await bound(self, store_user_settings(std::move(settings)), std::unexpected(gone()));
  if (stored && enabled) {
    // What was held back while sync was off goes now.
    if (sync_status_.connected() && sync_session_.is_initial_sync_owed()) {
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
  if (sync_status_.connected() && options_.cloud.settings != nullptr) {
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
  push_queues_.queue_again({}, push_queues_.take_given_up_deletions());
  set_show_sync_exhaustion_alert(false);
  co_await sync_now();
}

}  // namespace mw::state
