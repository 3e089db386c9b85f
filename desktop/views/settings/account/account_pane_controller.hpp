#pragma once

// The Account pane: the signed-in account's e-mail, the devices registered
// for it (this machine marked), and signing out behind a confirmation.
//
// The pane opens on the state's cached values and then asks afresh: the
// core's signed-in user, else the live session's e-mail, then the device
// list. A sign-out that fails leaves the account shown with the reason;
// only one that worked tells the owner.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/models/versions.hpp"

namespace mw::state {
class AppState;
}

namespace mw::views::settings {

class CloudAccount;

struct AccountPaneParts {
  // The caches, the core and the device query.
  state::AppState& state;
  // The session the e-mail falls back on, and the sign-out.
  CloudAccount& cloud;
  // Called only after a sign-out that worked.
  std::function<void()> on_sign_out;
};

class AccountPaneController : public QObject {
  Q_OBJECT
  // clang-format off
  // The e-mail as it is shown: the address, or "Not signed in".
  Q_PROPERTY(QString emailText READ email_text NOTIFY userEmailChanged)
  Q_PROPERTY(bool hasUserEmail READ has_user_email NOTIFY userEmailChanged)
  // In load order: { id, name, platform, symbol, isCurrent }.
  Q_PROPERTY(QVariantList devices READ device_rows NOTIFY devicesChanged)
  Q_PROPERTY(int deviceCount READ device_count NOTIFY devicesChanged)
  Q_PROPERTY(bool showSignOutAlert READ show_sign_out_alert WRITE set_show_sign_out_alert NOTIFY showSignOutAlertChanged)
  Q_PROPERTY(bool isSigningOut READ is_signing_out NOTIFY isSigningOutChanged)
  // "Sign-out failed: " and the reason; empty while there is none.
  Q_PROPERTY(QString signOutError READ sign_out_error NOTIFY signOutErrorChanged)
  Q_PROPERTY(bool hasSignOutError READ has_sign_out_error NOTIFY signOutErrorChanged)
  // clang-format on

 public:
  static constexpr const char* not_signed_in = "Not signed in";
  static constexpr const char* sign_out_failed = "Sign-out failed: ";

  explicit AccountPaneController(AccountPaneParts parts, QObject* parent = nullptr);
  ~AccountPaneController() override;
  AccountPaneController(const AccountPaneController&) = delete;
  AccountPaneController& operator=(const AccountPaneController&) = delete;

  // The symbol of a device row, by its platform whatever its case:
  // "iphone", "laptopcomputer", else "desktopcomputer".
  [[nodiscard]] static QString device_symbol(std::string_view platform);

  [[nodiscard]] const std::optional<std::string>& user_email() const noexcept { return user_email_; }
  [[nodiscard]] QString email_text() const;
  [[nodiscard]] bool has_user_email() const noexcept { return user_email_.has_value(); }
  [[nodiscard]] const std::vector<models::Device>& devices() const noexcept { return devices_; }
  [[nodiscard]] QVariantList device_rows() const;
  [[nodiscard]] int device_count() const noexcept { return static_cast<int>(devices_.size()); }
  // Whether the device is the one the application runs on.
  [[nodiscard]] bool is_this_device(const models::Device& device) const;
  [[nodiscard]] bool show_sign_out_alert() const noexcept { return show_sign_out_alert_; }
  void set_show_sign_out_alert(bool show);
  [[nodiscard]] bool is_signing_out() const noexcept { return is_signing_out_; }
  [[nodiscard]] QString sign_out_error() const { return sign_out_error_.value_or(QString()); }
  [[nodiscard]] bool has_sign_out_error() const noexcept { return sign_out_error_.has_value(); }

  // The cached values, then a fresh load.
  Q_INVOKABLE void appear() { (void)appeared(); }
  // A fresh load without the cached values (the application active again).
  Q_INVOKABLE void loadAccountInfo();
  // "Sign Out" in the pane: the confirmation.
  Q_INVOKABLE void requestSignOut() { set_show_sign_out_alert(true); }
  // "Sign Out" in the confirmation; nothing while one runs.
  Q_INVOKABLE void signOut();

  // The running tasks, for tests that wait on them.
  [[nodiscard]] QCoro::Task<void> appeared();
  [[nodiscard]] QCoro::Task<void> load_account_info();
  [[nodiscard]] QCoro::Task<void> perform_sign_out();

  // The answers of the tasks.
  void take_user_email(std::optional<std::string> email);
  void take_devices(std::vector<models::Device> devices);

 signals:
  void userEmailChanged();
  void devicesChanged();
  void showSignOutAlertChanged();
  void isSigningOutChanged();
  void signOutErrorChanged();

 private:
  void set_signing_out(bool signing_out);
  void set_sign_out_error(std::optional<QString> error);

  AccountPaneParts parts_;
  std::optional<std::string> user_email_;
  std::vector<models::Device> devices_;
  bool show_sign_out_alert_ = false;
  bool is_signing_out_ = false;
  std::optional<QString> sign_out_error_;
};

}  // namespace mw::views::settings
