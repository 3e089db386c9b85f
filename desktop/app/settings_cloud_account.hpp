#pragma once

// The settings panes' cloud account over the application's cloud
// services: the client manager's session, the main window's way of
// connecting the core to it, and a sign-out that ends the session in the
// cloud first and resets the application state after. Without the cloud
// there is no session, nothing connects, and a sign-out resets the state.

#include <QPointer>

#include "desktop/services/auth_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/settings/cloud_account.hpp"
#include "desktop/views/windows/main/account_sessions.hpp"

namespace mw::shell {

class SettingsCloudAccount final : public views::settings::CloudAccount {
 public:
  // Each outlives it; `sessions` and `auth` are null without the cloud.
  SettingsCloudAccount(state::AppState& state, views::main_window::AccountSessions* sessions,
                       services::AuthService* auth);

  [[nodiscard]] std::optional<views::settings::CloudSessionSummary> session() const override;
  [[nodiscard]] QCoro::Task<bool> connect_core() override;
  [[nodiscard]] state::ProviderTask<void> sign_out() override;

 private:
  QPointer<state::AppState> state_;
  QPointer<views::main_window::AccountSessions> sessions_;
  services::AuthService* auth_;
};

}  // namespace mw::shell
