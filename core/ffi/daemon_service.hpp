#pragma once

// What the daemon-service functions work on. By default, read at each call:
// `systemctl --user`, the paths of the environment and the daemon executable
// as the process finds it. Tests put parts of their own in place, so that no
// call reaches the user's systemd or home.

#include "core/daemon/service.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::ffi {

struct DaemonServiceParts {
  platform::ServiceManager& manager;
  platform::UserPaths paths;
  daemon::DaemonBinarySources sources;
};

// Every daemon-service call from now on works on `parts`, which must outlive
// those calls; null puts this user's own back.
void use_daemon_service_parts(const DaemonServiceParts* parts) noexcept;

}  // namespace mw::ffi
