/*
 * Holds the settings screen's state and runs its loads, sign-out and sync actions as coroutines on
 * the GUI thread. Each action waits on a provider from `parts_`, then changes members and emits
 * signals, on which the properties are read again. Failures reach the user through
 * raise_load_error(), except device failures once the screen has loaded, which are only logged.
 * Two pieces of state order the overlapping work: `load_generation_` lets only the newest load
 * apply its answers, and `sync_requests_` feeds the switch's changes to a single saving coroutine.
 */
#include "desktop/views/settings/screen/settings_controller.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/state/providers/sync_provider.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/screen/settings_services.hpp"
#include "desktop/views/settings/screen/sync_all_summary.hpp"

namespace mw::views::settings {

using state::bound;

// A namespace of its own: the library builds in unity batches.
namespace settings_screen {
namespace {

using Self = QPointer<SettingsController>;

// Cloned from the default logger at the first call and kept, so a default logger set later is not
// picked up here.
spdlog::logger& settings_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("SettingsScreen");
  return *logger;
}

QString friendly(const models::MarblewickError& error) { return kit::qt_text(kit::UserFriendlyError::message(error)); }

// An account without an address shows no Email row.
std::optional<std::string> shown_email(std::optional<std::string> email) {
  if (email && email->empty()) return std::nullopt;
  return email;
}

// The `none` case breaks out to the final return, which also answers for a value outside the
// enumeration.
QString trailing_kind(SyncStatusTrailing::Kind kind) {
  switch (kind) {
    case SyncStatusTrailing::Kind::progress:
      return QStringLiteral("progress");
    case SyncStatusTrailing::Kind::pending_badge:
      return QStringLiteral("badge");
    case SyncStatusTrailing::Kind::checkmark:
      return QStringLiteral("checkmark");
    case SyncStatusTrailing::Kind::none:
      break;
  }
  return QStringLiteral("none");
}

}  // namespace
}  // namespace settings_screen

// Members initialise in the order they are declared: `about_` and `links_` read `parts_` after the
// move into it, and `has_loaded_` reads the e-mail and devices already in place. Teams or
// invitations alone do not count as known data.
SettingsController::SettingsController(SettingsScreenParts parts, SettingsScreenInputs inputs, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      about_(parts_.version),
      links_(parts_.product_site, parts_.github_site),
      user_email_(settings_screen::shown_email(std::move(inputs.initial_user_email))),
      devices_(std::move(inputs.initial_devices)),
      teams_(std::move(inputs.initial_teams)),
      invitations_(std::move(inputs.initial_invitations)),
      // Known data counts as a load: a failure after it stays silent.
      has_loaded_(user_email_.has_value() || !devices_.empty()) {
  connect(&parts_.themes, &kit::ThemeManager::currentThemeIdChanged, this, &SettingsController::themeChanged);
}

SettingsController::~SettingsController() = default;

// ---- the account ----------------------------------------------------------

QString SettingsController::user_email_text() const {
  return user_email_ ? QString::fromStdString(*user_email_) : QString();
}

// Removing "a" from the ids a, b, a leaves b. When nothing matches, no signal goes out.
void SettingsController::forget_device(const std::string& id) {
  const auto removed = std::ranges::remove(devices_, id, &models::Device::id);
  if (removed.empty()) return;
  devices_.erase(removed.begin(), removed.end());
  emit devicesChanged();
}

void SettingsController::set_show_sign_out_alert(bool show) {
  if (show_sign_out_alert_ == show) return;
  show_sign_out_alert_ = show;
  emit showSignOutAlertChanged();
}

void SettingsController::set_show_teams(bool show) {
  if (show_teams_ == show) return;
  show_teams_ = show;
  emit showTeamsChanged();
}

void SettingsController::applicationStateChanged(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) (void)load_data();
}

// `self` turns null if the controller is destroyed during a wait, so it is tested before any
// member is touched. A second load started while generation 1 waits makes the counter 2, and the
// first then applies nothing more.
QCoro::Task<void> SettingsController::load_data() {
  settings_screen::Self self(this);
  const std::uint64_t generation = ++load_generation_;
  // Taken before the waits. A superseded load never sets `has_loaded_`, so the load that replaces
  // it can still report the first failure.
  const bool loaded_before = has_loaded_;
  // Both asked at once; applied in this order whichever answers first.
  QCoro::Task<std::optional<SettingsUser>> asking_user = parts_.auth.current_user();
  state::ProviderTask<std::vector<models::Device>> asking_devices = parts_.devices.fetch_devices();

  std::optional<SettingsUser> user = co_await std::move(asking_user);
  // No user keeps the e-mail shown; a user without one clears it.
  if (self && generation == load_generation_ && user) take_user_email(user->email);

  // A superseded load passes over the e-mail above but still waits here, and ends at the check
  // below.
  state::ProviderResult<std::vector<models::Device>> listed = co_await std::move(asking_devices);
  if (!self || generation != load_generation_) co_return;
  if (listed) {
    take_devices(std::move(*listed));
  } else {
    settings_screen::settings_log().info("Could not list the devices: {}", listed.error().description());
    if (!loaded_before) raise_load_error(settings_screen::friendly(listed.error()));
  }
  // Set after a failure too: the screen stops counting as loading, and later device failures raise
  // no alert.
  set_has_loaded(true);
}

QCoro::Task<void> SettingsController::sign_out() {
  settings_screen::Self self(this);
  // The confirmation closes before the wait, not when the answer comes.
  set_show_sign_out_alert(false);
  state::ProviderResult<void> signed_out = co_await bound(self, parts_.auth.sign_out());
  if (!signed_out) {
    settings_screen::settings_log().warn("Sign-out failed: {}", signed_out.error().description());
    raise_load_error(settings_screen::friendly(signed_out.error()));
    co_return;
  }
  // The account's data is dropped first, so the owner's callback finds the screen already emptied.
  // The callback may be unset, and calling an empty std::function would throw.
  forget_account();
  if (parts_.on_sign_out) parts_.on_sign_out();
}

// `has_loaded_` is left as it was, so if the screen had loaded, a device failure after the
// sign-out stays silent.
void SettingsController::forget_account() {
  // A load still running belongs to the account that left.
  ++load_generation_;
  take_user_email(std::nullopt);
  take_devices({});
  if (!teams_.empty() || !invitations_.empty()) {
    teams_.clear();
    invitations_.clear();
    emit teamsChanged();
  }
  // The sheet would send with the address of the account that left.
  close_bug_report();
}

// An empty address is turned into none before the comparison, so going from none to "" emits
// nothing.
void SettingsController::take_user_email(std::optional<std::string> email) {
  email = settings_screen::shown_email(std::move(email));
  if (user_email_ == email) return;
  user_email_ = std::move(email);
  emit userEmailChanged();
}

// The comparison covers order as well, so the same devices in another order do count as a change.
void SettingsController::take_devices(std::vector<models::Device> devices) {
  if (devices_ == devices) return;
  devices_ = std::move(devices);
  emit devicesChanged();
}

void SettingsController::set_has_loaded(bool loaded) {
  if (has_loaded_ == loaded) return;
  has_loaded_ = loaded;
  emit hasLoadedChanged();
}

// ---- the alerts -----------------------------------------------------------

void SettingsController::set_show_load_error_alert(bool show) {
  if (show_load_error_alert_ == show) return;
  show_load_error_alert_ = show;
  emit loadErrorChanged();
}

QString SettingsController::load_error_message() const {
  return load_error_.value_or(QString::fromUtf8(unknown_error));
}

// Emits even when the alert is already up, because the message may be new;
// set_show_load_error_alert(true) would return early in that case.
void SettingsController::raise_load_error(QString message) {
  load_error_ = std::move(message);
  show_load_error_alert_ = true;
  emit loadErrorChanged();
}

void SettingsController::set_show_sync_all_result(bool show) {
  if (show_sync_all_result_ == show) return;
  show_sync_all_result_ = show;
  emit syncAllResultChanged();
}

// ---- Marblewick Cloud ------------------------------------------------------

bool SettingsController::is_sync_enabled() const {
  // The newest wish wins: with "off" being saved and "on" still queued, the switch shows on. The
  // provider's value counts only when nothing is queued or being saved.
  if (!sync_requests_.empty()) return sync_requests_.back();
  if (saving_sync_value_) return *saving_sync_value_;
  return parts_.sync.is_sync_enabled();
}

QString SettingsController::sync_switch_hint() const {
  return QString::fromUtf8(is_sync_enabled() ? sync_enabled_hint : sync_disabled_hint);
}

bool SettingsController::is_syncing() const { return parts_.sync.active_sync_count() > 0; }

bool SettingsController::is_online() const { return parts_.sync.is_online(); }

bool SettingsController::can_sync_now() const { return !is_syncing() && is_online(); }

bool SettingsController::can_sync_all() const { return !is_syncing() && !is_syncing_all_ && is_online(); }

SyncStatusValues SettingsController::sync_status_values() const {
  const state::SyncDataProvider& sync = parts_.sync;
  SyncStatusValues values{
      .is_syncing = is_syncing(),
      .is_online = sync.is_online(),
      .last_sync_error = sync.last_sync_error(),
      .permanently_failed_count = static_cast<std::int64_t>(sync.permanently_failed_sync_notes().size()),
      .pending_retry_count = sync.pending_retry_count(),
      .sync_phase = sync.sync_phase(),
      .current_sync_step = std::nullopt,
      .total_sync_steps = std::nullopt,
      .last_sync_completed_at = sync.last_sync_completed_at(),
  };
  // The step and the total are copied separately; either may be absent and then stays nullopt.
  if (const std::optional<int>& step = sync.current_sync_step()) values.current_sync_step = *step;
  if (const std::optional<int>& total = sync.total_sync_steps()) values.total_sync_steps = *total;
  return values;
}

// The keys are the same in every state; without a detail, its text and colour are empty strings.
QVariantMap SettingsController::sync_status() const {
  const SyncStatusRules rules(sync_status_values());
  const SyncStatusIcon icon = rules.icon();
  const std::optional<SyncStatusDetail> detail = rules.detail(parts_.dates);
  const SyncStatusTrailing trailing = rules.trailing();
  return QVariantMap{
      {QStringLiteral("icon"), kit::qt_text(icon.symbol)},
      {QStringLiteral("iconColor"), kit::qt_text(theme_color_name(icon.color))},
      {QStringLiteral("hasDetail"), detail.has_value()},
      {QStringLiteral("detail"), detail ? QString::fromStdString(detail->text) : QString()},
      {QStringLiteral("detailColor"), detail ? kit::qt_text(theme_color_name(detail->color)) : QString()},
      {QStringLiteral("trailing"), settings_screen::trailing_kind(trailing.kind)},
      {QStringLiteral("badge"), QString::fromStdString(trailing.badge)},
      {QStringLiteral("trailingSymbol"), kit::qt_text(trailing.symbol)},
      {QStringLiteral("trailingColor"), kit::qt_text(theme_color_name(trailing.color))},
      {QStringLiteral("accessibilityLabel"), QString::fromStdString(rules.accessibility_label())},
  };
}

// Queued before the signal, so that the switch reads the new value at once. A coroutine already
// saving picks the entry up itself; starting another would let two saves overlap.
void SettingsController::setSyncEnabled(bool enabled) {
  sync_requests_.push_back(enabled);
  emit syncEnabledChanged();
  if (!saving_sync_requests_) (void)save_sync_requests();
}

QCoro::Task<void> SettingsController::save_sync_requests() {
  settings_screen::Self self(this);
  saving_sync_requests_ = true;
  // One save at a time, in the order asked: the last one asked is the one
  // that stays.
  while (!sync_requests_.empty()) {
    const bool enabled = sync_requests_.front();
    sync_requests_.pop_front();
    // The entry has left the queue, so this keeps the switch on the value being saved until the
    // provider has answered.
    saving_sync_value_ = enabled;
    state::ProviderResult<void> saved = co_await bound(self, parts_.sync.set_sync_enabled(enabled));
    // Cleared before the signals below, or is_sync_enabled() would go on returning the value asked
    // for, even after a refused save.
    saving_sync_value_.reset();
    if (!saved) {
      settings_screen::settings_log().warn("Could not store Cloud Sync {}: {}", enabled ? "on" : "off",
                                           saved.error().description());
      // A refused save does not end the loop; the changes queued behind it are still tried.
      raise_load_error(settings_screen::friendly(saved.error()));
    }
    // The switch reads the stored value back (or the next one asked).
    emit syncEnabledChanged();
    emit syncStatusChanged();
  }
  // Nothing suspends between the last look at the queue and this line, so no change can slip in
  // unsaved.
  saving_sync_requests_ = false;
}

void SettingsController::syncNow() {
  if (!can_sync_now()) return;
  (void)sync_now();
}

// Does not test can_sync_now() itself; syncNow() does so before calling.
QCoro::Task<void> SettingsController::sync_now() {
  settings_screen::Self self(this);
  // Kept in a variable so that the signal can go out between the start of the sync and the wait
  // for its end.
  QCoro::Task<void> syncing = parts_.sync.sync_now();
  // The provider counts the sync as running from its start.
  emit syncStatusChanged();
  co_await bound(self, std::move(syncing));
  // Its outcome reaches the user only through the status row.
  emit syncStatusChanged();
}

QCoro::Task<void> SettingsController::sync_all_notes() {
  // The button is disabled meanwhile; a second press is no second run.
  if (!can_sync_all()) co_return;
  settings_screen::Self self(this);
  set_syncing_all(true);
  state::ProviderResult<models::SyncAllResult> synced = co_await bound(self, parts_.sync.run_full_sync());
  if (synced) {
    // Text and flag are set directly and announced together: set_show_sync_all_result() would stay
    // silent if an earlier result were still showing.
    sync_all_result_ = QString::fromStdString(SyncAllSummary::text(*synced));
    show_sync_all_result_ = true;
    emit syncAllResultChanged();
  } else {
    settings_screen::settings_log().warn("Sync all failed: {}", synced.error().description());
    raise_load_error(settings_screen::friendly(synced.error()));
  }
  // Reached after success and failure alike; can_sync_all() stays false until this runs.
  set_syncing_all(false);
  emit syncStatusChanged();
}

// Two signals, because canSyncAll depends on this flag but is announced through syncStatusChanged.
void SettingsController::set_syncing_all(bool syncing) {
  if (is_syncing_all_ == syncing) return;
  is_syncing_all_ = syncing;
  emit isSyncingAllChanged();
  emit syncStatusChanged();
}

}  // namespace mw::views::settings
