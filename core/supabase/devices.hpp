#pragma once

// Choosing a registered device by name and platform.

#include <optional>
#include <string_view>
#include <vector>

#include "core/data/device.hpp"

namespace mw::supabase {

// Among the devices whose name and platform equal the given ones byte for
// byte, the greatest by: `last_seen` read with `parse_device_timestamp` (an
// unreadable time lowest), `last_seen` as bytes, `created_at` read, then as
// bytes, `id` as bytes; of two equal ones the later in the list. None when
// nothing matches.
[[nodiscard]] std::optional<DeviceData> pick_matching_device(std::vector<DeviceData> devices, std::string_view name,
                                                             std::string_view platform);

}  // namespace mw::supabase
