#pragma once

// Which device this machine is in Marblewick Cloud: the id the device
// service keeps once the machine is registered, none before. Read from any
// thread without waiting on the device service.

#include <optional>
#include <string>

namespace mw::services {

class CurrentDevice {
 public:
  virtual ~CurrentDevice() = default;
  [[nodiscard]] virtual std::optional<std::string> current_device_id() const = 0;
};

}  // namespace mw::services
