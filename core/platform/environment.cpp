#include "core/platform/environment.hpp"

#include <cstdlib>

#include "core/security/validation.hpp"

namespace mw::platform {

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !security::is_well_formed_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace mw::platform
