#include "core/sync/note_paths.hpp"

#include <spdlog/spdlog.h>

#include "core/security/validation.hpp"
#include "core/sync/allowed_roots.hpp"

namespace mw::native {

namespace fs = std::filesystem;

MappedPath find_mapped_path(std::span<const NoteMapping> mappings, std::string_view note_id,
                            std::span<const fs::path> allowed_roots) {
  for (const auto& mapping : mappings) {
    if (!security::equals_ignoring_ascii_case(mapping.note_id, note_id)) continue;
    auto path = validate_path_against_allowed_roots(mapping.local_path, allowed_roots);
    if (!path) {
      spdlog::warn("Rejected cloud path for note {}: {} ({})", note_id, mapping.local_path, path.error().display());
      return {.kind = MappedPath::Kind::Rejected};
    }
    return {.kind = MappedPath::Kind::Found, .path = std::move(*path)};
  }
  return {.kind = MappedPath::Kind::Unmapped};
}

DeviceMappings read_device_mappings(supabase::SupabaseClient& client, std::string_view note_id) {
  const auto device = client.current_device_id();
  if (!device) return {.failure = MappedPath::Kind::NoDevice};
  auto mappings = client.fetch_device_mappings({.device_id = *device});
  if (!mappings) {
    spdlog::debug("Failed to fetch device mappings for note {}: {}", note_id, mappings.error().display());
    return {.failure = MappedPath::Kind::Unavailable};
  }
  return {.mappings = std::move(*mappings)};
}

MappedPath look_up_local_path(supabase::SupabaseClient& client, std::string_view note_id,
                              std::span<const fs::path> allowed_roots) {
  const auto read = read_device_mappings(client, note_id);
  if (read.failure != MappedPath::Kind::Found) return {.kind = read.failure};
  return find_mapped_path(read.mappings, note_id, allowed_roots);
}

std::optional<fs::path> get_local_path_for_note(supabase::SupabaseClient& client, std::string_view note_id,
                                                std::span<const fs::path> allowed_roots) {
  auto found = look_up_local_path(client, note_id, allowed_roots);
  if (found.kind != MappedPath::Kind::Found) return std::nullopt;
  return std::move(found.path);
}

}  // namespace mw::native
