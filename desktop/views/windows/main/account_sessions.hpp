#pragma once

// The signed-in cloud account as the main window needs it: the session its
// core is connected with, where the cloud is, and word when the session
// was refreshed or has run out. The application's implementation sits over
// its cloud services; tests give their own.

#include <QObject>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

#include "core/security/secret_string.hpp"

namespace mw::bridge {
class MarblewickCoreProtocol;
}

namespace mw::views::main_window {

// Never logged: the tokens stay in their SecretStrings.
struct CloudSession {
  SecretString access_token;
  SecretString refresh_token;
  std::string user_id;
  // Empty when the account has none.
  std::string email;
  // Unix seconds.
  std::uint64_t expires_at = 0;
};

class AccountSessions : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~AccountSessions() override = default;

  // The session signed in now; none when signed out or when the cloud
  // could not be configured. Waits until the cloud's configuration ended.
  [[nodiscard]] virtual QCoro::Task<std::optional<CloudSession>> current_session() = 0;
  // The cloud's address and public key; none before a configuration.
  [[nodiscard]] virtual std::optional<std::string> project_url() const = 0;
  [[nodiscard]] virtual std::optional<SecretString> anon_key() const = 0;

 signals:
  void sessionRefreshed();
  void sessionExpired();
};

// The notebook's core connected to `session` at the cloud's address with
// its public key; false, logged, when the core refused. The user id goes
// in the core's canonical form.
[[nodiscard]] QCoro::Task<bool> connect_core_to_session(bridge::MarblewickCoreProtocol& core, std::string project_url,
                                                        SecretString anon_key, CloudSession session);

}  // namespace mw::views::main_window
