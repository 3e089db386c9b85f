#pragma once

// What the settings and encryption action tests share: a real settings
// store in a temporary home, the Context the handlers work on, and an
// environment that counts the pushes to the cloud.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tui/actions/settings/settings.hpp"
#include "tui/config/platform_store.hpp"

namespace mw::tui::testing {

class ActionsFixture {
 public:
  ActionsFixture() {
    secrets_.emplace(std::make_unique<test::MemoryKeychain>(), temp_.path() / "secrets");
    store.emplace(temp_.path() / "config", *secrets_, clock);
    if (!store->init()) ADD_FAILURE() << "the settings store did not start";
    // A store whose directory cannot be made: every write fails.
    std::filesystem::create_directories(home());
    broken_store.emplace(temp_.path() / "file" / "config", *secrets_, clock);
    std::ofstream(temp_.path() / "file") << "not a directory";
  }

  std::filesystem::path home() const { return temp_.path() / "home"; }
  std::optional<std::string> stored(std::string_view key) {
    auto value = store->get(key);
    return value ? *value : std::nullopt;
  }
  actions::settings::SettingsEnvironment env(bool failing_store = false) {
    return {.context = context,
            .store = failing_store ? &*broken_store : &*store,
            .backend_open = backend_open,
            .push_settings = [this] { ++pushes; },
            .refresh_tree = [this] { ++tree_refreshes; },
            .daemon_service = {}};
  }

  test::TempDir temp_;
  test::ScopedEnv home_env{"HOME", (temp_.path() / "home").string()};
  test::ScopedEnv config_env{"MARBLEWICK_CONFIG_DIR", (temp_.path() / "config").string()};
  test::ManualClock clock;
  std::optional<daemon::KeychainTokenStorage> secrets_;
  std::optional<config::platform::Store> store;
  std::optional<config::platform::Store> broken_store;
  Context context;
  bool backend_open = false;
  int pushes = 0;
  int tree_refreshes = 0;
};

}  // namespace mw::tui::testing
