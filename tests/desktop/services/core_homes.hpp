#pragma once

// Homes of the signed-in user, each with the real core over its own
// configuration directory and notebook, on the test's clock, connected to
// the emulator as the application connects it after a sign-in; and a
// client manager of its own for each home after the first, which shares
// the fixture's.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/abi.hpp"
#include "core/ffi/core.hpp"
#include "desktop/bridge/core.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::services::test_support {

template <class T>
T wait(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

struct CoreHome {
  CoreHome(const platform::Clock& clock, const std::filesystem::path& config_dir)
      : paths(test::user_paths(dir.path() / "home", config_dir)),
        // The core reads the fixture's clock, which outlives it.
        core(bridge::MarblewickCore::from_raw_pointer(ffi::abi::new_handle(
            ffi::MarblewickCore::make(paths, std::shared_ptr<const platform::Clock>(&clock, [](const auto*) {}))))) {
    auto opened = QCoro::waitFor(core.open_local_backend(config_dir.string()));
    EXPECT_TRUE(opened) << opened.error().description();
  }
  // A client left connected holds a connection the emulator waits for.
  ~CoreHome() { (void)QCoro::waitFor(core.disconnect_supabase()); }
  CoreHome(const CoreHome&) = delete;
  CoreHome& operator=(const CoreHome&) = delete;

  test::TempDir dir;
  platform::UserPaths paths;
  bridge::MarblewickCore core;
};

class CoreHomesTest : public SignedInTest {
 protected:
  // The first home: the fixture's configuration directory, so its core and
  // the fixture's manager share one session store.
  CoreHome& home() {
    if (!home_) home_ = connected_home(dir_.path());
    return *home_;
  }

  // A second machine of the same user: a home and a manager of its own.
  struct OtherMachine {
    std::unique_ptr<CoreHome> home;
    std::unique_ptr<SupabaseClientManager> manager;
  };
  OtherMachine& other_machine() {
    if (!other_) {
      other_.emplace();
      other_->home = connected_home(other_dir_.path());
      other_->manager = std::make_unique<SupabaseClientManager>(
          std::make_unique<DaemonTokenStorage>(nullptr, other_dir_.path()),
          ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
      auto configured = QCoro::waitFor(other_->manager->configure(
          CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())}));
      EXPECT_TRUE(configured) << (configured ? "" : configured.error().full_description);
    }
    return *other_;
  }

  // The homes go before the emulator and the clock they use.
  void TearDown() override {
    other_.reset();
    home_.reset();
  }

 private:
  std::unique_ptr<CoreHome> connected_home(const std::filesystem::path& config_dir) {
    auto made = std::make_unique<CoreHome>(clock_, config_dir);
    auto issued = emulator_.auth().sign_in(email, password);
    EXPECT_TRUE(issued);
    if (!issued) return made;
    auto connected = QCoro::waitFor(made->core.connect_supabase(
        emulator_.base_url(), emulator_.anon_key(), SecretString(issued->access_token),
        SecretString(issued->refresh_token), issued->user_id, issued->email,
        unix_seconds(clock_) + static_cast<std::uint64_t>(issued->expires_in)));
    EXPECT_TRUE(connected) << connected.error().description();
    return made;
  }

  // The core's session store is the file one, never this user's keyring.
  test::ScopedEnv no_session_bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  test::TempDir other_dir_;
  std::unique_ptr<CoreHome> home_;
  std::optional<OtherMachine> other_;
};

}  // namespace mw::services::test_support
