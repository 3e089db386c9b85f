/*
 * Keeps the values a sync settings pane shows: cloud account, sync switch, last sync, conflict
 * count and Git remote and branch. Coroutines read them from the app state and the cloud session
 * and hand them to private setters, which emit a signal when a value really changed, so a repeated
 * load is silent. Appearing shows cached values first, then replaces them as answers come; the
 * account must be settled before the sync rows, which depend on it. User actions run as coroutines
 * too, each guarded by a busy flag that refuses a second run, while an edit flag keeps loads from
 * overwriting typed Git fields.
 */
#include "desktop/views/settings/sync/sync_pane_controller.hpp"

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

#include "core/platform/clock.hpp"
#include "core/security/path.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/cloud_account.hpp"
#include "desktop/views/settings/sync/github_link_controller.hpp"
#include "desktop/views/settings/sync/sync_relative_time.hpp"

namespace mw::views::settings {

using state::bound;

namespace sync_pane {
namespace {

using Self = QPointer<SyncPaneController>;

// Cloned from the default logger at the first call, so it shares the sinks set by then; replacing
// the default logger later does not reach it.
spdlog::logger& sync_pane_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("SyncPane");
  return *logger;
}

// An account without an address shows no "Account" row.
std::optional<std::string> shown_email(std::optional<std::string> email) {
  if (email && email->empty()) return std::nullopt;
  return email;
}

// The rule a Git name broke, in its own words.
QString refusal_text(const Error& error) {
  // An error without a text of its own falls back to the general user message.
  if (const std::string* text = error.text()) return QString::fromStdString(*text);
  return QString::fromUtf8(error.user_message());
}

// The wording for the pane; the log lines beside its callers take description() instead.
QString friendly(const models::MarblewickError& error) {
  return QString::fromUtf8(kit::UserFriendlyError::message(error));
}

}  // namespace
}  // namespace sync_pane

// The link is built from parts_, since the parts argument has already been moved from. Both
// controllers keep references to the state, the URL opener and the timers, so those must outlive
// the pane.
SyncPaneController::SyncPaneController(SyncPaneParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  github_ = new GitHubLinkController(
      GitHubLinkParts{.state = parts_.state, .url_opener = parts_.url_opener, .timers = parts_.timers}, this);
  // A sync or push that ended may have made conflicts (the sign-in and
  // start-up syncs, Sync Now, a save): the count follows while shown.
  connect(&parts_.state, &state::AppState::activeSyncCountChanged, this, [this] {
    // The signal comes for each change of the count, but the load waits for zero: two syncs ending
    // one after the other (2, 1, 0) cause one reload, not two.
    if (parts_.state.active_sync_count() == 0) (void)refresh_conflict_count();
  });
}

// The GitHub link is a child and goes with the pane.
SyncPaneController::~SyncPaneController() = default;

QObject* SyncPaneController::github() const { return github_.data(); }

QString SyncPaneController::cloud_email() const {
  return cloud_email_ ? QString::fromStdString(*cloud_email_) : QString();
}

// The pending value has three states: none gives empty texts, true the "turn on" wording and false
// the "turn off" wording. Title, message and action all read it, so they agree with each other.
QString SyncPaneController::sync_confirmation_title() const {
  if (!pending_sync_value_) return {};
  return QString::fromUtf8(*pending_sync_value_ ? turn_on_title : turn_off_title);
}

QString SyncPaneController::sync_confirmation_message() const {
  if (!pending_sync_value_) return {};
  return QString::fromUtf8(*pending_sync_value_ ? turn_on_message : turn_off_message);
}

QString SyncPaneController::sync_confirmation_action() const {
  if (!pending_sync_value_) return {};
  return QString::fromUtf8(*pending_sync_value_ ? turn_on_action : turn_off_action);
}

// Worded anew at each read against the clock, so the text ages only when something makes the view
// read it again.
QString SyncPaneController::last_sync_text() const {
  if (!last_sync_time_) return {};
  return QString::fromStdString(sync_relative_phrase(*last_sync_time_, parts_.clock.wall_now()));
}

void SyncPaneController::set_local_git_remote(const QString& remote) {
  // Set before the comparison, so writing the same text counts as an edit too. From then on loads
  // leave both fields alone, until a save succeeds with the fields unchanged.
  git_fields_edited_ = true;
  if (local_git_remote_ == remote) return;
  local_git_remote_ = remote;
  emit gitSettingsChanged();
}

void SyncPaneController::set_local_git_branch(const QString& branch) {
  git_fields_edited_ = true;
  if (local_git_branch_ == branch) return;
  local_git_branch_ = branch;
  emit gitSettingsChanged();
}

void SyncPaneController::appear() {
  // "Last Sync" is worded against the time it is shown at.
  emit lastSyncChanged();
  (void)load_status();
}

void SyncPaneController::openConflicts() {
  // The callback is optional; without one the press does nothing.
  if (parts_.open_conflicts) parts_.open_conflicts();
}

void SyncPaneController::syncNow() {
  if (!can_sync_now()) return;
  (void)perform_sync();
}

void SyncPaneController::requestSyncEnabled(bool value) {
  if (is_saving_sync_setting_) return;
  // Flipped back before answering: nothing left to ask.
  if (value == is_sync_enabled_) {
    // With the switch shown off, a request for on leaves true pending; a request for off then
    // equals the shown value and withdraws the question.
    set_pending_sync_value(std::nullopt);
    return;
  }
  set_pending_sync_value(value);
}

// The dropped task does not cancel the work: a QCoro coroutine starts at the call and runs on
// without its Task object.
void SyncPaneController::confirmSyncChange() { (void)confirm_sync_change(); }

void SyncPaneController::cancelSyncChange() {
  // The question never changed the shown value, so that value's setter would find no difference
  // and stay silent; hence the signal by hand below.
  set_pending_sync_value(std::nullopt);
  // The switch the user moved shows the stored value again.
  emit syncEnabledChanged();
}

void SyncPaneController::saveLocalGitSettings() { (void)save_local_git_settings(); }

// Runs in stages: cached values, then conflicts and account, then the sync rows, then the GitHub
// link, and the Git fields once more at the end.
QCoro::Task<void> SyncPaneController::load_status() {
  sync_pane::Self self(this);
  state::AppState& state = parts_.state;

  // What the state last knew, shown at once; the steps below replace it.
  set_conflict_count(state.cached_conflict_count());
  set_cloud(state.cached_is_marblewick_cloud_connected(), state.cached_marblewick_cloud_email());
  if (github_) github_->show_cached_status();
  set_sync_enabled_shown(stored_sync_enabled());
  // The state supplies the time, while the error already shown is passed back in and so survives a
  // reload.
  set_last_sync(state.last_sync_completed_at(), last_sync_error_);
  load_local_git_settings();

  // Both tasks start here, before either is awaited, so the two loads overlap instead of queuing.
  QCoro::Task<void> conflicts = refresh_conflict_count();
  QCoro::Task<void> cloud = refresh_cloud_status();
  co_await std::move(conflicts);
  co_await bound(self, std::move(cloud));

  // After the account: the switch shows only for a connected one.
  refresh_sync_status();
  const QPointer<GitHubLinkController> link = github_;
  if (link) {
    QCoro::Task<void> refreshed = link->refresh_status();
    co_await bound(self, std::move(refreshed));
  }

  // Repeated because the settings cache may have changed during the awaits; if it did not, the
  // setter emits nothing.
  load_local_git_settings();
}

QCoro::Task<void> SyncPaneController::refresh_conflict_count() {
  sync_pane::Self self(this);
  auto conflicts = co_await bound(self, parts_.state.load_unresolved_conflicts());
  if (!conflicts) {
    // Not "none": the count shown stays until a load answers.
    sync_pane::sync_pane_log().warn("Could not load the conflicts: {}", conflicts.error().description());
    co_return;
  }
  set_conflict_count(static_cast<int>(conflicts->size()));
}

// A cloud session decides at once. Without one, a core that is still connected is asked for its
// user, and a failed call and an answer without a user both end as disconnected.
QCoro::Task<void> SyncPaneController::refresh_cloud_status() {
  sync_pane::Self self(this);
  const std::optional<CloudSessionSummary> session = parts_.cloud.session();
  if (!session) {
    if (!parts_.state.is_supabase_connected()) {
      set_cloud(false, std::nullopt);
      co_return;
    }
    // The address shown so far is kept while the core is asked, so the row does not flicker.
    set_cloud(true, cloud_email_);
    auto user = co_await bound(self, parts_.state.core().get_current_user());
    if (user && *user) {
      set_cloud(true, (*user)->email);
      co_return;
    }
    if (!user) sync_pane::sync_pane_log().debug("No signed-in user from the core: {}", user.error().description());
    set_cloud(false, std::nullopt);
    co_return;
  }

  set_cloud(true, session->email);
  if (parts_.state.is_supabase_connected()) co_return;
  // Ignored when it fails: the next load tries again.
  const bool connected = co_await bound(self, parts_.cloud.connect_core());
  if (!connected) sync_pane::sync_pane_log().info("The core was not connected to the session");
}

// Relies on the account state set by refresh_cloud_status, so it must run after it. Without an
// account the switch shows off, and the last sync's time and error are both cleared.
void SyncPaneController::refresh_sync_status() {
  if (!is_cloud_connected_) {
    set_sync_enabled_shown(false);
    set_last_sync(std::nullopt, std::nullopt);
    return;
  }
  // A store that runs ends with the value it stored.
  if (!is_saving_sync_setting_) set_sync_enabled_shown(stored_sync_enabled());
  set_last_sync(parts_.state.last_sync_completed_at(), last_sync_error_);
}

void SyncPaneController::load_local_git_settings() {
  // What the user typed stays.
  if (git_fields_edited_ || is_saving_git_settings_) return;
  const std::optional<ffi::FfiUserSettings>& settings = parts_.state.settings_cache().user_settings();
  // The default stands in for a missing value; an empty stored string is kept as empty.
  const auto or_default = [](const std::optional<std::string>& value, const char* fallback) {
    return value ? QString::fromStdString(*value) : QString::fromLatin1(fallback);
  };
  set_git_fields(or_default(settings ? settings->git_remote : std::nullopt, default_remote),
                 or_default(settings ? settings->git_branch : std::nullopt, default_branch));
}

bool SyncPaneController::stored_sync_enabled() const { return parts_.state.is_sync_enabled(); }

QCoro::Task<void> SyncPaneController::perform_sync() {
  // "Sync Now" is disabled meanwhile; a second press is no second sync.
  if (is_syncing_) co_return;
  sync_pane::Self self(this);
  set_syncing(true);
  co_await bound(self, parts_.state.sync_now());
  // The state's own record: a failed sync leaves the time as it was.
  const std::optional<std::string>& failure = parts_.state.last_sync_error();
  set_last_sync(parts_.state.last_sync_completed_at(),
                failure ? std::optional<QString>(QString::fromStdString(*failure)) : std::nullopt);
  QCoro::Task<void> conflicts = refresh_conflict_count();
  co_await bound(self, std::move(conflicts));
  // Lowered after the conflict count is read, so the pane counts as busy until the result of the
  // sync is complete.
  set_syncing(false);
}

QCoro::Task<void> SyncPaneController::confirm_sync_change() {
  if (!pending_sync_value_ || is_saving_sync_setting_) co_return;
  // The value the user asked for, whatever the switch shows by now.
  const bool target = *pending_sync_value_;
  // Cleared before the first await, so a second confirm finds nothing pending and returns.
  set_pending_sync_value(std::nullopt);
  sync_pane::Self self(this);
  set_sync_setting_error(std::nullopt);
  // While this is up, new switch requests are ignored and refresh_sync_status leaves the switch
  // alone.
  set_saving_sync_setting(true);
  auto stored = co_await bound(self, parts_.state.set_sync_enabled(target));
  set_saving_sync_setting(false);
  if (!stored) {
    sync_pane::sync_pane_log().warn("Could not store Cloud Sync {}: {}", target ? "on" : "off",
                                    stored.error().description());
    // Shown, not stored again: a store that keeps failing ends here.
    set_sync_enabled_shown(stored_sync_enabled());
    set_sync_setting_error(sync_pane::friendly(stored.error()));
    co_return;
  }
  set_sync_enabled_shown(target);
  // Turning off ends here, turning on syncs at once. If a sync is already running, perform_sync
  // returns without starting another.
  if (!target) co_return;
  QCoro::Task<void> synced = perform_sync();
  co_await std::move(synced);
}

QCoro::Task<void> SyncPaneController::save_local_git_settings() {
  if (is_saving_git_settings_) co_return;
  // Copies of what was typed, compared after the store to find out whether the user went on
  // typing.
  const QString typed_remote = local_git_remote_;
  const QString typed_branch = local_git_branch_;
  // Both names are checked before anything is stored, so a refused branch does not leave a new
  // remote saved alone. What the validators return is stored, not the typed text.
  Result<std::string> remote = security::validate_git_remote(typed_remote.toStdString());
  if (!remote) {
    set_git_settings_error(sync_pane::refusal_text(remote.error()));
    co_return;
  }
  Result<std::string> branch = security::validate_git_branch(typed_branch.toStdString());
  if (!branch) {
    set_git_settings_error(sync_pane::refusal_text(branch.error()));
    co_return;
  }

  sync_pane::Self self(this);
  set_git_settings_error(std::nullopt);
  set_saving_git_settings(true);
  // Copied for display before the strings are moved into the update call.
  const QString stored_remote = QString::fromStdString(*remote);
  const QString stored_branch = QString::fromStdString(*branch);
  auto stored = co_await bound(self, parts_.state.update_user_settings(std::move(*remote), std::move(*branch)));
  set_saving_git_settings(false);
  if (!stored) {
    sync_pane::sync_pane_log().warn("Could not store the Git remote and branch: {}", stored.error().description());
    // The typed text and the edit flag stay as they are, so the user can try again and a reload
    // does not wipe the fields.
    set_git_settings_error(sync_pane::friendly(stored.error()));
    co_return;
  }
  // The fields show what was stored, unless typed into meanwhile.
  if (local_git_remote_ == typed_remote && local_git_branch_ == typed_branch) {
    set_git_fields(stored_remote, stored_branch);
    git_fields_edited_ = false;
  }
}

void SyncPaneController::set_conflict_count(int count) {
  if (conflict_count_ == count) return;
  conflict_count_ = count;
  emit conflictCountChanged();
}

void SyncPaneController::set_cloud(bool connected, std::optional<std::string> email) {
  // Done before the comparison, so an empty address and a missing one count as equal and cause no
  // signal.
  email = sync_pane::shown_email(std::move(email));
  const bool connection_changed = is_cloud_connected_ != connected;
  if (!connection_changed && cloud_email_ == email) return;
  is_cloud_connected_ = connected;
  cloud_email_ = std::move(email);
  emit cloudChanged();
  // A new address alone raises just cloudChanged; connecting or disconnecting raises this one as
  // well.
  if (connection_changed) emit isSyncingChanged();
}

void SyncPaneController::set_sync_enabled_shown(bool enabled) {
  if (is_sync_enabled_ == enabled) return;
  is_sync_enabled_ = enabled;
  emit syncEnabledChanged();
}

void SyncPaneController::set_saving_sync_setting(bool saving) {
  if (is_saving_sync_setting_ == saving) return;
  is_saving_sync_setting_ = saving;
  // The shown value, the busy flag and the error share this signal, so lowering the flag after a
  // failed store makes listeners read the switch again even if its value did not change.
  emit syncEnabledChanged();
}

void SyncPaneController::set_sync_setting_error(std::optional<QString> error) {
  if (sync_setting_error_ == error) return;
  sync_setting_error_ = std::move(error);
  emit syncEnabledChanged();
}

void SyncPaneController::set_pending_sync_value(std::optional<bool> value) {
  if (pending_sync_value_ == value) return;
  pending_sync_value_ = value;
  emit syncConfirmationChanged();
}

// Time and error are compared and replaced together, so a listener does not see a new time beside
// an old error.
void SyncPaneController::set_last_sync(std::optional<models::Date> time, std::optional<QString> error) {
  if (last_sync_time_ == time && last_sync_error_ == error) return;
  last_sync_time_ = time;
  last_sync_error_ = std::move(error);
  emit lastSyncChanged();
}

void SyncPaneController::set_syncing(bool syncing) {
  if (is_syncing_ == syncing) return;
  is_syncing_ = syncing;
  emit isSyncingChanged();
}

// Leaves the edit flag alone, unlike the public setters, so filling the fields from the store does
// not count as typing.
void SyncPaneController::set_git_fields(QString remote, QString branch) {
  if (local_git_remote_ == remote && local_git_branch_ == branch) return;
  local_git_remote_ = std::move(remote);
  local_git_branch_ = std::move(branch);
  emit gitSettingsChanged();
}

void SyncPaneController::set_saving_git_settings(bool saving) {
  if (is_saving_git_settings_ == saving) return;
  is_saving_git_settings_ = saving;
  emit gitSettingsChanged();
}

void SyncPaneController::set_git_settings_error(std::optional<QString> error) {
  if (git_settings_error_ == error) return;
  git_settings_error_ = std::move(error);
  emit gitSettingsChanged();
}

}  // namespace mw::views::settings
