#pragma once

// A real core object in a temporary home, for the suites that drive the
// application's bindings against the core itself. The home has its own
// configuration directory (MARBLEWICK_CONFIG_DIR) and XDG configuration, and
// no session bus, so every secret lands in the 0600 file fallback of the
// token store inside the home. The notebook is opened where the desktop and
// the daemon open it: the configuration directory.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "desktop/bridge/core.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

// Awaits `task` through a nested event loop of the test's Qt application.
template <class T>
T wait(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

class CoreHome : public ::testing::Test {
 protected:
  // The notebook opened, and its root folder's id read.
  void open_notebook() {
    auto opened = wait(core_.open_local_backend(config_dir().string()));
    ASSERT_TRUE(opened) << opened.error().description();
    auto root = wait(core_.get_root_directory());
    ASSERT_TRUE(root) << root.error().description();
    root_ = root->id;
  }

  [[nodiscard]] std::filesystem::path home() const { return home_.path(); }
  [[nodiscard]] std::filesystem::path config_dir() const { return home_.path() / "config"; }
  [[nodiscard]] platform::UserPaths paths() const { return user_paths(home(), config_dir()); }
  // A folder for note files the tests create.
  [[nodiscard]] std::filesystem::path notes_dir() const {
    std::filesystem::create_directories(home_.path() / "notes");
    return home_.path() / "notes";
  }
  [[nodiscard]] std::string note_file(const std::string& name) const { return (notes_dir() / (name + ".md")).string(); }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (home_.path() / "config").string()};
  ScopedEnv xdg_config_env_{"XDG_CONFIG_HOME", (home_.path() / "xdg").string()};
  ScopedEnv no_session_bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  bridge::MarblewickCore core_;
  std::string root_;
};

}  // namespace mw::test
