#include "core/platform/host.hpp"

#include <unistd.h>

#include <array>

namespace mw::platform {

std::optional<std::string> host_name() {
  // One byte more than the longest name, so the text always ends in NUL.
  std::array<char, 256> buffer{};
  if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return std::nullopt;
  return std::string(buffer.data());
}

}  // namespace mw::platform
