#pragma once

// The shell signed in to the hosted backend's emulator: a user of its own,
// whose session lies in the shared session store of a temporary directory
// as another of this user's programs left it.

#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/platform/clock.hpp"
#include "tests/desktop/app/shell_home.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class SignedInShellHome : public ShellHome {
 protected:
  SignedInShellHome(std::string email, std::string password) : email_(std::move(email)) {
    (void)emulator_.auth().add_user(email_, password);
    const auto issued = emulator_.auth().sign_in(email_, password);
    EXPECT_TRUE(issued);
    if (!issued) return;
    user_id_ = issued->user_id;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(platform::machine_clock().wall_now().time_since_epoch());
    const AuthTokens tokens{.access_token = SecretString(issued->access_token),
                            .refresh_token = SecretString(issued->refresh_token),
                            .user_id = issued->user_id,
                            .email = issued->email,
                            .expires_at = static_cast<std::uint64_t>(now.count() + issued->expires_in)};
    EXPECT_TRUE(session_store().store_tokens(tokens));
  }

  // While the emulator still answers what the shell's last calls send.
  ~SignedInShellHome() override { end_shell(); }

  [[nodiscard]] DaemonTokenStorage session_store() const { return DaemonTokenStorage(nullptr, session_dir_.path()); }

  // The shell signed in to the emulator, started and shown; its avatars
  // fetched through `avatar_http` when one is given.
  void start_signed_in_shell(std::shared_ptr<net::HttpClient> avatar_http = nullptr) {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    shell_ = std::make_unique<shell::Shell>(
        shell::ShellOptions{.state = test_options(),
                            .dictation = dictation_switch(),
                            .cloud_endpoint = services::CloudEndpoint{.url = emulator_.base_url(),
                                                                      .anon_key = SecretString(emulator_.anon_key())},
                            .session_store = std::make_unique<DaemonTokenStorage>(nullptr, session_dir_.path()),
                            .avatar_service = avatar_service_,
                            .avatar_http = std::move(avatar_http)},
        *engine_);
    ASSERT_TRUE(shell_->start());
    QQuickWindow* window = shell_->main_window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  }

  cloud::CloudEmulator emulator_;
  TempDir session_dir_;
  // Nothing listens there: the account's avatar is refused at once and
  // nothing leaves the machine.
  std::string avatar_service_ = "http://127.0.0.1:1";
  std::string email_;
  std::string user_id_;
};

}  // namespace mw::test
