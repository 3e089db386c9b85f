#pragma once

// A client manager of its own for the cloud services a test runs beside
// the state: signed in as the emulator's user through a token store in
// `dir`, and configured for the emulator.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace mw::test {

// `user_id`, when given, receives the signed-in user's id. The session's
// expiry is counted from `seams.clock`.
inline std::unique_ptr<services::SupabaseClientManager> signed_in_manager(
    cloud::CloudEmulator& emulator, const std::string& email, const std::string& password,
    const std::filesystem::path& dir, services::ManagerSeams seams, std::string* user_id = nullptr) {
  const auto issued = emulator.auth().sign_in(email, password);
  EXPECT_TRUE(issued);
  if (issued) {
    if (user_id != nullptr) *user_id = issued->user_id;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(seams.clock->wall_now().time_since_epoch());
    const AuthTokens tokens{.access_token = SecretString(issued->access_token),
                            .refresh_token = SecretString(issued->refresh_token),
                            .user_id = issued->user_id,
                            .email = issued->email,
                            .expires_at = static_cast<std::uint64_t>(now.count() + issued->expires_in)};
    EXPECT_TRUE(DaemonTokenStorage(nullptr, dir).store_tokens(tokens));
  }
  auto manager =
      std::make_unique<services::SupabaseClientManager>(std::make_unique<DaemonTokenStorage>(nullptr, dir), seams);
  auto configured = QCoro::waitFor(manager->configure(
      services::CloudEndpoint{.url = emulator.base_url(), .anon_key = SecretString(emulator.anon_key())}));
  EXPECT_TRUE(configured) << (configured ? "" : configured.error().full_description);
  return manager;
}

}  // namespace mw::test
