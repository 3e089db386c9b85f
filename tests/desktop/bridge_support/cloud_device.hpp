#pragma once

// Another machine of the same user for the cloud-side suites: a home of
// its own with its own notebook and device, beside the test's.
//
// Built in cloud_device.cpp: the core it makes names the whole notebook
// back end, which the suites that use a device need not parse.

#include <filesystem>
#include <memory>
#include <string>

#include "core/platform/user_paths.hpp"
#include "desktop/bridge/core.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::ffi {
class MarblewickCore;
}

namespace mw::test {

// The application's object over a core made for `paths`: the environment
// names one home only, and a second device needs another.
[[nodiscard]] bridge::MarblewickCore bridge_core_over(std::shared_ptr<ffi::MarblewickCore> core);

// Another machine of the same user: its home, configuration directory and
// notes folder (where pulled notes land), its own notebook and device.
struct CloudDevice {
  explicit CloudDevice(const std::string& name);
  [[nodiscard]] std::filesystem::path config_dir() const { return home.path() / "config"; }
  [[nodiscard]] std::filesystem::path notes_folder() const { return config_dir() / "notes"; }

  TempDir home;
  platform::UserPaths paths;
  bridge::MarblewickCore core;
};

}  // namespace mw::test
