#pragma once

// The main window's account over the cloud services' client manager: the
// session it holds, with its tokens for the notebook's own connection, and
// its refreshed and expired signals passed on.

#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>

#include "desktop/services/client_manager.hpp"
#include "desktop/views/windows/main/account_sessions.hpp"

namespace mw::shell {

class AccountSessionsCloud final : public views::main_window::AccountSessions {
  Q_OBJECT

 public:
  // `manager` outlives it.
  explicit AccountSessionsCloud(services::SupabaseClientManager& manager, QObject* parent = nullptr);

  // Waits for `cloud_configured`.
  [[nodiscard]] QCoro::Task<std::optional<views::main_window::CloudSession>> current_session() override;
  [[nodiscard]] std::optional<std::string> project_url() const override;
  [[nodiscard]] std::optional<SecretString> anon_key() const override;

  // The cloud services' configuration ended, whether it worked or not:
  // sessions asked for meanwhile are answered. Later calls change nothing.
  void cloud_configured();
  [[nodiscard]] bool is_cloud_configured() const noexcept { return configured_; }

 signals:
  void cloudConfigured();

 private:
  static QCoro::Task<std::optional<views::main_window::CloudSession>> session_of(QPointer<AccountSessionsCloud> self);

  QPointer<services::SupabaseClientManager> manager_;
  bool configured_ = false;
};

}  // namespace mw::shell
