/*
 * Reads environment variables as checked text and turns yes-or-no words into a bool, keeping no
 * state between calls.
 */
#include "core/platform/environment.hpp"

#include <cstdlib>

#include "core/security/validation.hpp"

namespace mw::platform {

std::optional<std::string> process_environment(const char* name) {
  const char* value = std::getenv(name);
  // The null test comes first because neither a string nor a view may be built from a null
  // pointer.
  if (value == nullptr || !security::is_well_formed_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::optional<bool> boolean_setting(std::string_view text) noexcept {
  for (const std::string_view yes : {"1", "yes", "true"}) {
    if (security::equals_ignoring_ascii_case(text, yes)) return true;
  }
  for (const std::string_view no : {"0", "no", "false"}) {
    if (security::equals_ignoring_ascii_case(text, no)) return false;
  }
  return std::nullopt;
}

}  // namespace mw::platform
