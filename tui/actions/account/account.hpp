#pragma once

// The account: the sign-in dialog and its codes, the stored session
// restored at start and cleared at sign-out, the account menu, the website's
// pages, the devices dialog, and the hosted backend as the signed-in account
// reaches it whatever notebook is open. Used by the main loop's thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/security/secret_string.hpp"
#include "tui/app/services.hpp"

namespace mw::net {
class HttpClient;
}  // namespace mw::net

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
class PingActions;
struct AccountState;
struct AppServices;
struct BackgroundQueues;
struct ModalState;
struct PingState;
struct SettingsContext;

// What the account works over: its own part of the Context and the parts of
// the App it calls.
struct AccountParts {
  AccountState& state;
  ModalState& modal;
  // The settings screen's signed-in flag.
  SettingsContext& settings_screen;
  // The ping lists and dialogs, emptied at sign-out.
  PingState& ping_state;
  // The keychain, the HTTP client (made at first use), paths, settings and clock.
  AppServices& services;
  const std::optional<std::string>& backend_url;
  const std::optional<std::string>& backend_key;
  // An open notebook's back end, which takes the session too.
  store::Marblewick& store;
  Feedback& feedback;
  BackgroundQueues& queues;
  const std::function<Result<void>(std::string_view url)>& open_url;
  const platform::Clock& clock;
  // The local ping files, answered at sign-out.
  Peer<PingActions> pings;
};

class AccountActions {
 public:
  explicit AccountActions(AccountParts parts) : parts_(std::move(parts)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static AccountActions& of(App& app);

  // The sign-in dialog: opening it, its steps and the outcome actions.
  void show_auth_dialog();
  void show_login_dialog();
  void auth_submit_email();
  void auth_submit_password();
  void auth_submit_confirm_password();
  void auth_toggle_mode();
  void auth_toggle_login_method();
  void auth_forgot_password();
  void auth_go_back();
  void auth_accept_terms();
  void auth_login_success(std::string email, std::string user_id);
  void auth_login_failed(std::string message);
  void auth_needs_verification(std::string email);
  void auth_verification_failed(std::string message);
  // Codes and the password reset.
  void auth_resend_otp();
  void auth_submit_otp();
  void auth_submit_new_password();
  // Session restore, the account rows and sign-out.
  void auth_restore_session();
  void account_settings_select(std::size_t row);
  // Sign-out, asked first when pings are pending (signing out dismisses
  // them), with how many.
  void ask_auth_logout();
  void auth_logout();
  void try_server_auth_logout();
  void clear_runtime_auth_state();
  void clear_local_ping_storage();
  void clear_primary_auth_storage();
  void clear_ping_credentials_best_effort(std::string_view reason);
  void clear_legacy_ping_token();
  // The account menu and the website's pages.
  void show_account_menu();
  void open_website();
  void open_documentation();
  void auth_open_terms();
  void auth_open_privacy();
  // The devices dialog.
  void open_devices_dialog();
  void remove_device(const std::string& device_id);
  // Shared steps: a code e-mailed (when it fails, Config or Supabase with
  // the dialog's text), the consent rows, the settings screen's signed-in
  // flag.
  [[nodiscard]] Result<void> call_send_otp_function(std::string_view email, std::string_view verification_type);
  void record_user_consents(std::string_view user_id, const SecretString& access_token);
  void refresh_settings_auth_flags();
  // The client of the account calls.
  [[nodiscard]] net::HttpClient& request_client();
  // The hosted backend as the signed-in account reaches it, for teams,
  // sharing and devices whatever notebook is open: the open notebook unless
  // it is this machine's or a proxy server's, else the App's own client,
  // holding the stored session (rotated tokens written back). None when signed out (an alert says to sign in for
  // `what`) or when the session cannot be had (an alert says why). Valid
  // until the account changes.
  [[nodiscard]] CoreBackend* account_cloud_or_alert(std::string_view what);
  // The same without a word to the user: none while signed out or without
  // a configured cloud (a session that cannot be had is logged), for what
  // only adds the cloud's part to a view (the shared workspaces).
  [[nodiscard]] CoreBackend* account_cloud_if_signed_in();
  // The App's own client is let go: the account changed.
  void drop_account_cloud() { account_cloud_client_.reset(); }

  // The product website, whose pages the links open: MARBLEWICK_WEBSITE_URL,
  // else the built-in address (set as the App starts).
  std::string website_url;

  // What the account's own steps (tui/actions/account/) work over.
  [[nodiscard]] AccountParts& parts() noexcept { return parts_; }

 private:
  AccountParts parts_;
  // The account's cloud, or none with `why` said for `what`.
  [[nodiscard]] CoreBackend* account_cloud(std::string_view what, std::string& why);
  // The hosted backend's client the account actions use while no cloud
  // notebook is open (see account_cloud_or_alert).
  std::unique_ptr<CoreBackend> account_cloud_client_;
};

}  // namespace mw::tui
