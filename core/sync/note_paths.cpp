#include "core/sync/note_paths.hpp"

#include <spdlog/spdlog.h>

#include "core/security/validation.hpp"
#include "core/sync/allowed_roots.hpp"

namespace mw::native {

namespace fs = std::filesystem;

std::optional<fs::path> get_local_path_for_note(supabase::SupabaseClient& client, std::string_view note_id,
                                                std::span<const fs::path> allowed_roots) {
  const auto device = client.current_device_id();
  if (!device) return std::nullopt;
  auto mappings = client.fetch_device_mappings({.device_id = *device});
  if (!mappings) {
    spdlog::debug("Failed to fetch device mappings for note {}: {}", note_id, mappings.error().display());
    return std::nullopt;
  }
  for (const auto& mapping : *mappings) {
    if (!security::equals_ignoring_ascii_case(mapping.note_id, note_id)) continue;
    auto path = validate_path_against_allowed_roots(mapping.local_path, allowed_roots);
    if (!path) {
      spdlog::warn("Rejected cloud path for note {}: {} ({})", note_id, mapping.local_path, path.error().display());
      return std::nullopt;
    }
    return std::move(*path);
  }
  return std::nullopt;
}

}  // namespace mw::native
