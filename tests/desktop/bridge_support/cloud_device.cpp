/*
 * Sets up a second device in a temporary home of its own. The constructor wraps a core made for
 * that home's paths, opens the notebook in its configuration directory, and only then registers
 * the device in it.
 */
#include "tests/desktop/bridge_support/cloud_device.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "core/ffi/abi.hpp"
#include "core/ffi/core.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

bridge::MarblewickCore bridge_core_over(std::shared_ptr<ffi::MarblewickCore> core) {
  return bridge::MarblewickCore::from_raw_pointer(ffi::abi::new_handle(std::move(core)));
}

// The initialisers depend on the member order in the header: home must exist before paths is
// derived from it, and paths before the core.
CloudDevice::CloudDevice(const std::string& name)
    : paths(user_paths(home.path() / "home", home.path() / "config")),
      core(bridge_core_over(ffi::MarblewickCore::make(paths))) {
  auto opened = wait(core.open_local_backend(config_dir().string()));
  EXPECT_TRUE(opened) << opened.error().description();
  auto device = wait(core.register_device(name, "linux"));
  EXPECT_TRUE(device) << device.error().description();
}

}  // namespace mw::test
