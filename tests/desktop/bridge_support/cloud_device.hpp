#pragma once

// Another machine of the same user for the cloud-side suites: a home of
// its own with its own notebook and device, beside the test's.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "core/ffi/abi.hpp"
#include "core/ffi/core.hpp"
#include "desktop/bridge/core.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

// The application's object over a core made for `paths`: the environment
// names one home only, and a second device needs another.
inline bridge::MarblewickCore bridge_core_over(std::shared_ptr<ffi::MarblewickCore> core) {
  return bridge::MarblewickCore::from_raw_pointer(ffi::abi::new_handle(std::move(core)));
}

// Another machine of the same user: its home, configuration directory and
// notes folder (where pulled notes land), its own notebook and device.
struct CloudDevice {
  explicit CloudDevice(const std::string& name)
      : paths(user_paths(home.path() / "home", home.path() / "config")),
        core(bridge_core_over(ffi::MarblewickCore::make(paths))) {
    auto opened = wait(core.open_local_backend(config_dir().string()));
    EXPECT_TRUE(opened) << opened.error().description();
    auto device = wait(core.register_device(name, "linux"));
    EXPECT_TRUE(device) << device.error().description();
  }
  [[nodiscard]] std::filesystem::path config_dir() const { return home.path() / "config"; }
  [[nodiscard]] std::filesystem::path notes_folder() const { return config_dir() / "notes"; }

  TempDir home;
  platform::UserPaths paths;
  bridge::MarblewickCore core;
};

}  // namespace mw::test
