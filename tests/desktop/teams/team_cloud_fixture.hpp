#pragma once

// Two users of the hosted backend's emulator, Ada and Bob, each with a
// session in a store of their own, the client manager over it and the real
// team service the application attaches for them; and an application
// state's core connected as one of them, the id in upper case as the core
// prints it; or two states, one for each.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/state/app_state.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {
namespace team_cloud {

enum class Who : std::uint8_t { owner, invitee };

constexpr std::array<const char*, 2> emails = {"ada@example.com", "bob@example.com"};
constexpr const char* password = "correct horse battery";

inline std::size_t index_of(Who who) { return who == Who::owner ? 0 : 1; }
inline const char* email_of(Who who) { return emails.at(index_of(who)); }

inline std::string upper(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The team service reads no device.
class NoDevice final : public services::CurrentDevice {
 public:
  [[nodiscard]] std::optional<std::string> current_device_id() const override { return std::nullopt; }
};

// One user's side of the cloud: the session in a store of its own, the
// manager over it and the team service the application attaches.
struct Account {
  std::string id;
  TempDir store;
  services::NetworkWorker worker;
  std::unique_ptr<services::SupabaseClientManager> manager;
  std::optional<services::NoteService> notes;
  std::optional<services::CloudTeamService> teams;
};

class TeamCloudHome : public StateOptionsHome {
 protected:
  TeamCloudHome() {
    // The emulator judges the tokens' expiry on the managers' clock.
    emulator_.clock().set(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.wall_now().time_since_epoch()).count());
  }

  // Both users made on the emulator and their services opened; their notes
  // are sealed with the keys of `keys`'s core.
  void open_accounts(state::AppState& keys) {
    encryption_.emplace(keys.core(), paths());
    for (std::size_t index = 0; index < accounts_.size(); ++index) {
      accounts_.at(index) = std::make_unique<Account>();
      ASSERT_NO_FATAL_FAILURE(open_account(*accounts_.at(index), emails.at(index)));
    }
  }
  // Before the states that were connected are gone.
  void close_accounts() {
    for (auto& account : accounts_) account.reset();
    encryption_.reset();
  }

  // `state`'s core signed in as `who` with the id in upper case, and that
  // user's team service attached, as the application does at a sign-in.
  void connect(state::AppState& state, Who who) {
    Account& account = *accounts_.at(index_of(who));
    (void)wait(state.core().disconnect_supabase());
    auto tokens = emulator_.auth().sign_in(email_of(who), password);
    ASSERT_TRUE(tokens);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto expires_at =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() + 3600);
    auto connected = wait(state.core().connect_supabase(
        emulator_.base_url(), emulator_.anon_key(), SecretString(tokens->access_token),
        SecretString(tokens->refresh_token), upper(tokens->user_id), tokens->email, expires_at));
    ASSERT_TRUE(connected) << connected.error().description();
    state.set_is_supabase_connected(true);
    state.attach_core_cloud_services(&*account.teams, nullptr);
  }
  static void disconnect(state::AppState& state) {
    (void)wait(state.core().disconnect_supabase());
    state.set_is_supabase_connected(false);
    state.attach_core_cloud_services(nullptr, nullptr);
  }

  // The id the cloud writes for the user.
  [[nodiscard]] std::string cloud_id_of(Who who) const { return accounts_.at(index_of(who))->id; }
  // The user's client manager, and the configuration directory of the one
  // session store it reads and clears.
  [[nodiscard]] services::SupabaseClientManager& manager_of(Who who) { return *accounts_.at(index_of(who))->manager; }
  [[nodiscard]] std::filesystem::path store_of(Who who) const { return accounts_.at(index_of(who))->store.path(); }

  cloud::CloudEmulator emulator_;

 private:
  void open_account(Account& account, const std::string& email) {
    account.id = emulator_.auth().add_user(email, password);
    auto tokens = emulator_.auth().sign_in(email, password);
    ASSERT_TRUE(tokens);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock_.wall_now().time_since_epoch());
    ASSERT_TRUE(DaemonTokenStorage(nullptr, account.store.path())
                    .store_tokens(AuthTokens{.access_token = SecretString(tokens->access_token),
                                             .refresh_token = SecretString(tokens->refresh_token),
                                             .user_id = tokens->user_id,
                                             .email = tokens->email,
                                             .expires_at = static_cast<std::uint64_t>(now.count()) +
                                                           static_cast<std::uint64_t>(tokens->expires_in)}));
    account.manager = std::make_unique<services::SupabaseClientManager>(
        std::make_unique<DaemonTokenStorage>(nullptr, account.store.path()),
        services::ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &account.worker});
    auto configured = wait(account.manager->configure(
        services::CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())}));
    ASSERT_TRUE(configured) << configured.error().full_description;
    account.notes.emplace(*account.manager, *encryption_, device_);
    account.teams.emplace(*account.manager, *account.notes);
  }

  ManualSleeper sleeper_{clock_};
  NoDevice device_;
  std::optional<services::EncryptionService> encryption_;
  std::array<std::unique_ptr<Account>, 2> accounts_;
};

// Ada's and Bob's notebooks, each an application state in a home of its
// own, signed in to the emulator at once with the real team service.
class TwoNotebooks : public TeamCloudHome {
 protected:
  void SetUp() override {
    ada_ = std::make_unique<state::AppState>(test_options());
    auto bob_options = test_options();
    bob_options.paths = user_paths(bob_home_.path(), bob_home_.path() / "config");
    bob_ = std::make_unique<state::AppState>(bob_options);
    ASSERT_NO_FATAL_FAILURE(open_accounts(*ada_));
    for (state::AppState* state : {ada_.get(), bob_.get()}) {
      wait(state->initialize());
      ASSERT_TRUE(state->is_initialized()) << state->error_message().value_or("no error");
    }
    // Both cores share this process's one token store, which names the
    // account signed in last: Ada's, whose notebook the tests share from.
    ASSERT_NO_FATAL_FAILURE(connect(*bob_, Who::invitee));
    ASSERT_NO_FATAL_FAILURE(connect(*ada_, Who::owner));
  }
  void TearDown() override {
    for (state::AppState* state : {ada_.get(), bob_.get()}) {
      if (state != nullptr) disconnect(*state);
    }
    ada_.reset();
    bob_.reset();
    close_accounts();
  }

  state::AppState& state_of(Who who) { return who == Who::owner ? *ada_ : *bob_; }

  TempDir bob_home_;
  std::unique_ptr<state::AppState> ada_;
  std::unique_ptr<state::AppState> bob_;
};

// What a provider call answered; a refusal fails the test (and gives T's
// empty value).
template <class T>
T answered(state::ProviderTask<T>&& task) {
  auto result = wait(std::move(task));
  EXPECT_TRUE(result) << result.error().description();
  if constexpr (!std::is_void_v<T>) return result ? std::move(*result) : T{};
}
// What a provider call refused; an answer fails the test.
template <class T>
models::MarblewickError refused(state::ProviderTask<T>&& task) {
  auto result = wait(std::move(task));
  EXPECT_FALSE(result) << "the call was answered";
  return result ? models::MarblewickError{} : result.error();
}

}  // namespace team_cloud
}  // namespace mw::test
