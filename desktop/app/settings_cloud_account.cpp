/*
 * Answers the settings panes' questions about the signed-in account, and carries out connecting
 * and signing out. session() asks the auth service at each call, while connect_core() takes
 * project and session from the main window's sessions object and marks the state connected on
 * success. Both tasks work through guarded pointers, since the state may go while they are
 * suspended.
 */
#include "desktop/app/settings_cloud_account.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "desktop/state/providers/provider_support.hpp"

namespace mw::shell {

SettingsCloudAccount::SettingsCloudAccount(state::AppState& state, views::main_window::AccountSessions* sessions,
                                           services::AuthService* auth)
    : state_(&state), sessions_(sessions), auth_(auth) {}

std::optional<views::settings::CloudSessionSummary> SettingsCloudAccount::session() const {
  if (auth_ == nullptr) return std::nullopt;
  auto session = auth_->current_session();
  if (!session) return std::nullopt;
  return views::settings::CloudSessionSummary{.user_id = std::move(session->user_id),
                                              .email = std::move(session->email)};
}

QCoro::Task<bool> SettingsCloudAccount::connect_core() {
  // Copied into the coroutine's frame, so that after a suspension no member of this object is
  // read.
  QPointer<state::AppState> state = state_;
  QPointer<views::main_window::AccountSessions> sessions = sessions_;
  if (!state || !sessions || state->is_supabase_connected()) co_return false;
  auto url = sessions->project_url();
  auto key = sessions->anon_key();
  if (!url || !key) co_return false;
  auto session = co_await sessions->current_session();
  // The state is tested again after a suspension and before its next use; `sessions` is not used
  // again.
  if (!state || !session) co_return false;
  const bool connected =
      co_await views::main_window::connect_core_to_session(state->core(), std::move(*url), std::move(*key),
                                                           std::move(*session));
  if (!state || !connected) co_return false;
  state->set_is_supabase_connected(true);
  auto device = co_await state->core().sync_device_to_cloud();
  // A failed registration is only logged: the core is connected by now, and the caller still gets
  // true.
  if (state && !device) spdlog::info("Could not register this device: {}", device.error().description());
  co_return true;
}

state::ProviderTask<void> SettingsCloudAccount::sign_out() {
  QPointer<state::AppState> state = state_;
  if (!state) co_return std::unexpected(state::state_gone());
  // The cloud first: a session it still holds would come back at the next
  // start, so its failure stops the sign-out here.
  if (auth_ != nullptr && auth_->is_authenticated()) {
    auto ended = co_await auth_->sign_out();
    if (!ended) {
      const models::MarblewickError error = state::provider_error(ended.error());
      co_return std::unexpected(error);
    }
    if (!state) co_return std::unexpected(state::state_gone());
  }
  auto reset = co_await state->reset_after_sign_out();
  if (!state) co_return std::unexpected(state::state_gone());
  if (!reset) {
    const models::MarblewickError error = state::provider_error(reset.error());
    co_return std::unexpected(error);
  }
  co_return state::ProviderResult<void>{};
}

}  // namespace mw::shell
