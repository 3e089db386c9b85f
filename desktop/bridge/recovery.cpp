/*
 * Forwards each recovery call unchanged to the function of the same name in `security`, whose
 * result or error goes straight back to the caller.
 */
#include "desktop/bridge/recovery.hpp"

#include "core/security/recovery_file.hpp"

namespace mw::bridge {

Result<std::filesystem::path> save_recovery_text(const std::filesystem::path& config_dir, std::string_view name,
                                                 std::string_view text) {
  return security::save_recovery_text(config_dir, name, text);
}

// `RecoveryPlaces` is an alias of the `security` type, so `places` needs no conversion.
Result<std::filesystem::path> keep_recovery_text(const RecoveryPlaces& places, std::string_view name,
                                                 std::string_view text) {
  return security::keep_recovery_text(places, name, text);
}

std::string recovery_file_name(std::string_view note_id, std::chrono::system_clock::time_point when) {
  return security::recovery_file_name(note_id, when);
}

}  // namespace mw::bridge
