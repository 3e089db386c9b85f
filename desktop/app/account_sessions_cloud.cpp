/*
 * Answers the main window's session questions from the client manager and passes on its refresh
 * and expiry signals. A session request made before the cloud configuration has ended waits for
 * the cloudConfigured signal, then asks the manager for its tokens.
 */
#include "desktop/app/account_sessions_cloud.hpp"

#include <QCoro/QCoroSignal>

#include <utility>

#include "desktop/state/bound.hpp"

namespace mw::shell {

using state::bound;

AccountSessionsCloud::AccountSessionsCloud(services::SupabaseClientManager& manager, QObject* parent)
    : AccountSessions(parent), manager_(&manager) {
  using Manager = services::SupabaseClientManager;
  connect(&manager, &Manager::authSessionRefreshed, this, &AccountSessions::sessionRefreshed);
  connect(&manager, &Manager::authSessionExpired, this, &AccountSessions::sessionExpired);
}

void AccountSessionsCloud::cloud_configured() {
  if (configured_) return;
  // Set before the signal, so a request made while it is being delivered does not wait for a
  // second one that would not come.
  configured_ = true;
  emit cloudConfigured();
}

QCoro::Task<std::optional<views::main_window::CloudSession>> AccountSessionsCloud::current_session() {
  // The coroutine is static and holds a QPointer, so after a wait it can tell whether this object
  // still exists.
  return session_of(QPointer<AccountSessionsCloud>(this));
}

QCoro::Task<std::optional<views::main_window::CloudSession>> AccountSessionsCloud::session_of(
    QPointer<AccountSessionsCloud> self) {
  if (!self) co_return std::nullopt;
  if (!self->configured_) {
    co_await bound(self, qCoro(self.data(), &AccountSessionsCloud::cloudConfigured), std::nullopt);
  }
  QPointer<services::SupabaseClientManager> manager = self->manager_;
  // Configuration may have ended without success, so its end alone does not promise a usable
  // manager.
  if (!manager || !manager->is_configured()) co_return std::nullopt;
  auto tokens = co_await manager->session_tokens();
  // This object may have been destroyed while the tokens were fetched; no session is given then,
  // even if they arrived.
  if (!self || !tokens) co_return std::nullopt;
  co_return views::main_window::CloudSession{.access_token = std::move(tokens->access_token),
                                             .refresh_token = std::move(tokens->refresh_token),
                                             .user_id = std::move(tokens->user_id),
                                             .email = std::move(tokens->email),
                                             .expires_at = tokens->expires_at};
}

std::optional<std::string> AccountSessionsCloud::project_url() const {
  return manager_ ? manager_->project_url() : std::nullopt;
}

std::optional<SecretString> AccountSessionsCloud::anon_key() const {
  return manager_ ? manager_->anon_key() : std::nullopt;
}

}  // namespace mw::shell
