/*
 * Shows who is signed in and which devices the account has, and signs out on request. On
 * appearing, the pane first takes the cached email and devices, then asks the core for the user
 * and the state for a fresh device list. Results pass through the take_ methods, which signal QML
 * only when something changed. Signing out runs as its own coroutine, guarded by a flag, and tells
 * the owner only after it succeeded.
 */
#include "desktop/views/settings/account/account_pane_controller.hpp"

#include <QPointer>
#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/settings/cloud_account.hpp"
#include "desktop/views/settings/screen/device_symbol.hpp"

namespace mw::views::settings {

using state::bound;

namespace account_pane {
namespace {

using Self = QPointer<AccountPaneController>;

spdlog::logger& account_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("AccountPane");
  return *logger;
}

}  // namespace
}  // namespace account_pane

AccountPaneController::AccountPaneController(AccountPaneParts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {}

AccountPaneController::~AccountPaneController() = default;

QString AccountPaneController::device_symbol(std::string_view platform) {
  const std::string_view symbol = settings::device_symbol(platform);
  // A string_view need not end in a null character, so its length is passed along.
  return QString::fromUtf8(symbol.data(), static_cast<qsizetype>(symbol.size()));
}

QString AccountPaneController::email_text() const {
  if (!user_email_) return QString::fromUtf8(not_signed_in);
  return QString::fromStdString(*user_email_);
}

bool AccountPaneController::is_this_device(const models::Device& device) const {
  const std::optional<std::string>& current = parts_.state.settings_cache().device_id();
  // While no device id is cached, no row is marked as the current one.
  return current.has_value() && *current == device.id;
}

QVariantList AccountPaneController::device_rows() const {
  QVariantList rows;
  rows.reserve(static_cast<qsizetype>(devices_.size()));
  for (const models::Device& device : devices_) {
    rows.push_back(QVariantMap{{QStringLiteral("id"), QString::fromStdString(device.id)},
                               {QStringLiteral("name"), QString::fromStdString(device.name)},
                               {QStringLiteral("platform"), QString::fromStdString(device.platform)},
                               {QStringLiteral("symbol"), device_symbol(device.platform)},
                               {QStringLiteral("isCurrent"), is_this_device(device)}});
  }
  return rows;
}

void AccountPaneController::set_show_sign_out_alert(bool show) {
  if (show_sign_out_alert_ == show) return;
  show_sign_out_alert_ = show;
  emit showSignOutAlertChanged();
}

QCoro::Task<void> AccountPaneController::appeared() {
  // The cached values go in before the first wait, so the pane has something to show while the
  // core and the device list are asked.
  take_user_email(parts_.state.cached_user_email());
  take_devices(parts_.state.cached_devices()->rows());
  co_await load_account_info();
}

void AccountPaneController::loadAccountInfo() { (void)load_account_info(); }

// The two questions are asked in turn, and a failure of the first does not stop the second. After
// each wait the members are used directly, which counts on bound to resume only while the pane
// lives.
QCoro::Task<void> AccountPaneController::load_account_info() {
  account_pane::Self self(this);
  auto user = co_await bound(self, parts_.state.core().get_current_user());
  // Two levels are checked: the call may fail, or succeed with no user.
  if (user && *user) {
    take_user_email((*user)->email);
  } else {
    // Only a failed call is logged, but both cases fall back to the session. Without a session
    // either, the email already shown stays.
    if (!user) account_pane::account_log().debug("No signed-in user from the core: {}", user.error().description());
    // The live session knows whose it is when the core does not (yet).
    if (const std::optional<CloudSessionSummary> session = parts_.cloud.session()) take_user_email(session->email);
  }

  auto listed = co_await bound(self, parts_.state.fetch_devices());
  if (!listed) {
    account_pane::account_log().debug("Could not list the devices: {}", listed.error().description());
    // A failed listing empties the list, including the cached rows that appeared() put there.
    take_devices({});
    co_return;
  }
  take_devices(std::move(*listed));
}

void AccountPaneController::signOut() { (void)perform_sign_out(); }

QCoro::Task<void> AccountPaneController::perform_sign_out() {
  // The button is disabled meanwhile; a second press signs out once.
  if (is_signing_out_) co_return;
  account_pane::Self self(this);
  set_show_sign_out_alert(false);
  set_sign_out_error(std::nullopt);
  // Set before the wait, so that a second call finds it and returns. The alert and the last error
  // are cleared first, so a new attempt starts without the old message.
  set_signing_out(true);
  auto signed_out = co_await bound(self, parts_.cloud.sign_out());
  // Cleared before the result is looked at, so a failed attempt can be repeated.
  set_signing_out(false);
  if (!signed_out) {
    // Still signed in as far as anyone can tell: the account stays shown.
    account_pane::account_log().warn("Sign-out failed: {}", signed_out.error().description());
    // The fixed opening is followed by the friendly sentence for this error; the error's own
    // description goes only to the log.
    set_sign_out_error(QString::fromUtf8(sign_out_failed) +
                       QString::fromUtf8(kit::UserFriendlyError::message(signed_out.error())));
    co_return;
  }
  // The owner usually replaces the pane here.
  if (parts_.on_sign_out) parts_.on_sign_out();
}

void AccountPaneController::take_user_email(std::optional<std::string> email) {
  // An account without an address reads as none.
  if (email && email->empty()) email.reset();
  if (user_email_ == email) return;
  user_email_ = std::move(email);
  emit userEmailChanged();
}

void AccountPaneController::take_devices(std::vector<models::Device> devices) {
  // The whole lists are compared, so a fetch that matches the cached rows does not make the view
  // rebuild them.
  if (devices_ == devices) return;
  devices_ = std::move(devices);
  emit devicesChanged();
}

void AccountPaneController::set_signing_out(bool signing_out) {
  if (is_signing_out_ == signing_out) return;
  is_signing_out_ = signing_out;
  emit isSigningOutChanged();
}

void AccountPaneController::set_sign_out_error(std::optional<QString> error) {
  if (sign_out_error_ == error) return;
  sign_out_error_ = std::move(error);
  emit signOutErrorChanged();
}

}  // namespace mw::views::settings
