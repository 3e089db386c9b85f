#pragma once

// A count with its noun as the windows write it: the singular for exactly
// one, the plural for every other count, zero included ("1 folder",
// "0 folders", "2 folders").

#include <cstdint>
#include <string>
#include <string_view>

namespace mw::kit {

[[nodiscard]] inline std::string counted(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace mw::kit
