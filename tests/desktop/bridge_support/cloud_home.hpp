#pragma once

// The homes of the cloud-side suites: `CoreHome` beside the test doubles
// the core's own tests use. `CloudHome`: the hosted-backend emulator, the
// home's core connected to it with the endpoint and key given as arguments
// (never SUPABASE_URL: setenv is not safe once the core's threads run), and
// a second device of the same user, a home of its own on the same emulator.
// `GitHubHome`: the loopback GitHub, named through MARBLEWICK_GITHUB_HOST
// and GITHUB_CLIENT_ID. `UpdateHome`: the loopback update server signing
// with the committed test key, and a copy of an executable for installs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/abi.hpp"
#include "core/ffi/core.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/bridge/core.hpp"
#include "tests/desktop/bridge_support/cloud_device.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/files.hpp"
#include "tests/support/github_fake.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/update_server.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

class CloudHome : public CoreHome {
 protected:
  static constexpr const char* cloud_email = "a@example.com";
  static constexpr const char* cloud_password = "passphrase123";

  // A client left connected keeps a connection open, which the emulator
  // waits for before it stops; it stops before the base's core goes.
  void TearDown() override {
    (void)wait(core_.disconnect_supabase());
    if (second_) (void)wait(second_->core.disconnect_supabase());
  }

  // A new session of the user, as the application's sign-in hands it over.
  cloud::Tokens sign_in() {
    (void)emulator_.auth().add_user(cloud_email, cloud_password);
    auto signed_in = emulator_.auth().sign_in(cloud_email, cloud_password);
    EXPECT_TRUE(signed_in);
    return signed_in ? *signed_in : cloud::Tokens{};
  }
  static std::uint64_t an_hour_from_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() + 3600);
  }
  bridge::CoreResult<void> connect(bridge::MarblewickCore& core, const cloud::Tokens& tokens) {
    return wait(core.connect_supabase(emulator_.base_url(), emulator_.anon_key(), SecretString(tokens.access_token),
                                      SecretString(tokens.refresh_token), tokens.user_id, tokens.email,
                                      expires_at_));
  }
  // The home's notebook open, its device registered and connected.
  void open_connected() {
    open_notebook();
    auto device = wait(core_.register_device("Laptop A", "linux"));
    ASSERT_TRUE(device) << device.error().description();
    auto connected = connect(core_, sign_in());
    ASSERT_TRUE(connected) << connected.error().description();
  }
  // The second device, made, registered and connected at the first use.
  CloudDevice& second_device() {
    if (!second_) {
      second_.emplace("Laptop B");
      auto connected = connect(second_->core, sign_in());
      EXPECT_TRUE(connected) << connected.error().description();
    }
    return *second_;
  }

  // The cloud's row of a note, or null.
  cloud::Row cloud_note(const std::string& id) {
    for (auto& row : emulator_.rows("notes")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  // When the sessions this test hands over expire.
  const std::uint64_t expires_at_ = an_hour_from_now();
  cloud::CloudEmulator emulator_;
  std::optional<CloudDevice> second_;
};

class GitHubHome : public CoreHome {
 protected:
  static constexpr const char* client_id = "Iv1.0123456789abcdef";

  GitHubFake github_;
  ScopedEnv host_env_{"MARBLEWICK_GITHUB_HOST", github_.base_url()};
  ScopedEnv client_id_env_{"GITHUB_CLIENT_ID", client_id};
};

class UpdateHome : public CoreHome {
 protected:
  static constexpr std::string_view old_program = "#!/bin/sh\necho \"marblewick 0.1.3\"\n";

  UpdateHome() {
    std::filesystem::create_directories(executable_.parent_path());
    write_file(executable_, old_program);
    std::filesystem::permissions(executable_, std::filesystem::perms(0755));
  }

  // The application's object over a core that trusts the test server and
  // installs over the copy of the executable.
  bridge::MarblewickCore trusting_core() {
    auto core = ffi::MarblewickCore::make(paths());
    core->set_update_source({.server_url = server_.url(),
                             .public_key = server_.public_key_hex(),
                             .transport = server_.transport(),
                             .executable = executable_,
                             .package_lists = home() / "no-package-lists"});
    return bridge_core_over(std::move(core));
  }

  [[nodiscard]] std::filesystem::path update_cache() const {
    return home() / ".cache" / "marblewick" / "updates";
  }

  ScopedEnv no_server_override_{"MARBLEWICK_UPDATE_SERVER", std::nullopt};
  UpdateServer server_;
  std::filesystem::path executable_ = home() / "bin" / "marblewick";
};

}  // namespace mw::test
