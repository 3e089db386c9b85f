/*
 * Hands a signed-in cloud session to the core so that the notebook can connect. The user id is put
 * in lower case first, and a failure is logged and returned as false, not thrown.
 */
#include "desktop/views/windows/main/account_sessions.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <utility>

#include "desktop/bridge/core.hpp"

namespace mw::views::main_window {
namespace account_sessions {
namespace {

// The core keeps user ids in their canonical form: a UUID in lower case.
std::string canonical_user_id(std::string id) {
  // tolower() is undefined for negative values other than EOF, hence the unsigned char.
  std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return id;
}

}  // namespace
}  // namespace account_sessions

QCoro::Task<bool> connect_core_to_session(bridge::MarblewickCoreProtocol& core, std::string project_url,
                                          SecretString anon_key, CloudSession session) {
  std::string user_id = account_sessions::canonical_user_id(std::move(session.user_id));
  // The session is taken by value, so its strings can be moved out, while the key is copied from
  // its SecretString.
  auto connected = co_await core.connect_supabase(std::move(project_url), std::string(anon_key.expose()),
                                                  std::move(session.access_token), std::move(session.refresh_token),
                                                  std::move(user_id), std::move(session.email), session.expires_at);
  if (!connected) {
    spdlog::info("Could not connect the notebook to the cloud: {}", connected.error().description());
    co_return false;
  }
  co_return true;
}

}  // namespace mw::views::main_window
