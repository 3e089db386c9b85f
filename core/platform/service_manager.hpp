#pragma once

// This user's background services: a unit file that the service manager
// runs at login and restarts after a failure. "Installed" means the unit
// file exists; the manager itself is only driven, never queried.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/platform/subprocess.hpp"

namespace mw::platform {

struct ServiceUnit {
  // The unit's name without ".service".
  std::string name;
  std::filesystem::path file;
};

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Writes `text` into the unit file (its folders made as needed), then
  // registers and starts the service. A failed registration leaves the file.
  [[nodiscard]] virtual Result<void> install(const ServiceUnit& unit, std::string_view text) = 0;
  // Stops and unregisters the service (whatever that answers) and removes
  // the file; nothing is run when there is no file.
  [[nodiscard]] virtual Result<void> uninstall(const ServiceUnit& unit) = 0;
  // The unit file exists (links followed). Never fails.
  [[nodiscard]] virtual bool is_installed(const ServiceUnit& unit) = 0;
  [[nodiscard]] virtual Result<void> start(const ServiceUnit& unit) = 0;
};

// `systemctl --user`, run through `runner` with its output captured, so it
// never reaches a screen another front end draws. Failures are Daemon
// errors: "failed to run systemctl <verb>: <reason>" when it cannot start,
// "systemctl <verb> failed with exit code: Some(<code>)" ("None" when a
// signal ended it).
class SystemdUserServiceManager final : public ServiceManager {
 public:
  // `environment` is added to every systemctl run (PATH included).
  explicit SystemdUserServiceManager(ProcessRunner& runner,
                                     std::map<std::string, std::string, std::less<>> environment = {})
      : runner_(runner), environment_(std::move(environment)) {}

  [[nodiscard]] Result<void> install(const ServiceUnit& unit, std::string_view text) override;
  [[nodiscard]] Result<void> uninstall(const ServiceUnit& unit) override;
  [[nodiscard]] bool is_installed(const ServiceUnit& unit) override;
  [[nodiscard]] Result<void> start(const ServiceUnit& unit) override;

 private:
  [[nodiscard]] Result<void> systemctl(std::string_view verb, std::vector<std::string> arguments);

  ProcessRunner& runner_;
  std::map<std::string, std::string, std::less<>> environment_;
};

}  // namespace mw::platform
