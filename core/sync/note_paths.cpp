/*
 * Finds the local file of a cloud note, first through the device's cloud mappings and, for removed
 * notes, through the ids carried by files in the notes folder. read_device_mappings fetches the
 * list and find_mapped_path picks and validates an entry; look_up_local_path joins the two. A
 * failure travels as a MappedPath kind, which lets file_of_removed_note tell a note without a
 * mapping from a list that could not be read.
 */
#include "core/sync/note_paths.hpp"

#include <spdlog/spdlog.h>

#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/sync/allowed_roots.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

// The first matching entry settles the answer: if its path is refused, a later mapping of the same
// note is not tried.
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
  // failure keeps its default, Found, which here means the list was read, even if it is empty. A
  // caller must test it before taking an empty list to mean Unmapped.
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

// A missing or unreadable folder gives an empty map, and an error while stepping ends the walk
// with what was found so far. The extension is compared exactly, so "a.MD" is passed over.
std::map<std::string, fs::path> files_in_notes_folder(const fs::path& config_dir,
                                                      std::span<const fs::path> allowed_roots) {
  std::map<std::string, fs::path> found;
  std::error_code error;
  const fs::path folder = config_dir / "notes";
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_symlink(error) || !it->is_regular_file(error) || it->path().extension() != ".md") continue;
    // A conflict copy is never the note, whatever it carries.
    if (metadata::is_conflict_copy_name(it->path().filename().native())) continue;
    const auto text = security::read_to_string_no_follow(it->path());
    if (!text) continue;
    const auto document = ParsedDocument::parse(*text);
    if (!document) continue;
    const auto id = document->marblewick_id();
    if (!id || !validate_path_against_allowed_roots(it->path().string(), allowed_roots)) continue;
    // Keys are lowered here, so lookups must lower their id too. Directory order is unspecified,
    // so which of two files with one id comes first is not fixed.
    found.try_emplace(security::ascii_lower(*id), it->path());
  }
  return found;
}

MappedPath file_of_removed_note(MappedPath mapped, std::string_view note_id, const SyncContext& context,
                                std::optional<NotesFolderFiles>& scanned) {
  // NoDevice, Unavailable and Rejected pass through untouched: they do not show that the mapping
  // is gone, so the folder must not stand in for them.
  if (mapped.kind != MappedPath::Kind::Unmapped) return mapped;
  const auto base = context.bases.base_of(note_id);
  if (!base || !*base) return mapped;
  // The folder is walked when a note first needs it. An empty map counts as scanned, so a folder
  // without notes is not walked again; a caller starting a new pass needs a fresh optional to see
  // new files.
  if (!scanned) scanned = files_in_notes_folder(context.config_dir, context.allowed_roots);
  const auto file = scanned->find(security::ascii_lower(note_id));
  if (file == scanned->end()) return mapped;
  return {.kind = MappedPath::Kind::Found, .path = file->second};
}

}  // namespace mw::sync
