/*
 * Checks the textual form of UUIDs and reads settings from the process environment.
 */
#include "ping/cloud_helpers.hpp"

#include <cstdlib>

#include "core/security/validation.hpp"

namespace mw::ping {

bool is_valid_uuid(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The hyphens part groups of 8, 4, 4, 4 and 12 hex digits, in either letter case.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

PingResult<std::string> get_supabase_env(std::string_view name) {
  // getenv needs a terminated string, which a string_view does not promise.
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr || !security::is_well_formed_utf8(value)) {
    return std::unexpected(
        PingError::config(key + " not set. Set it at compile time or as an environment variable."));
  }
  return std::string(value);
}

}  // namespace mw::ping
