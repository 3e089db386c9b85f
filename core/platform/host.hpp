#pragma once

// What this machine is called and which platform it is.

#include <optional>
#include <string>
#include <string_view>

namespace mw::platform {

// This system's platform identifier, as devices are registered under it.
inline constexpr std::string_view platform_name = "linux";

// The host name as gethostname reports it, bytes unchanged (not
// necessarily UTF-8); none when it cannot be read or is empty.
[[nodiscard]] std::optional<std::string> host_name();

}  // namespace mw::platform
