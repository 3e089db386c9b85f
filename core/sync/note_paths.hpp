#pragma once

// Where a cloud note's file is on this device: this device's path mapping
// of the note in the cloud, accepted only inside the allowed roots.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "core/data/device.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/sync_context.hpp"

namespace mw::sync {

// What this device's mappings say of one note.
struct MappedPath {
  enum class Kind {
    NoDevice,     // the client has no current device
    Unavailable,  // the mappings could not be read
    Unmapped,     // no mapping names the note
    Rejected,     // its mapped path lies outside every allowed root
    Found,
  };
  Kind kind = Kind::Unmapped;
  std::filesystem::path path;  // Found: the validated path (it need not exist)
};

// The first of `mappings` whose note id is `note_id` (ASCII case
// ignored), its path validated against `allowed_roots`; a refused path logs
// WARN "Rejected cloud path for note {id}: {path} ({error})".
[[nodiscard]] MappedPath find_mapped_path(std::span<const NoteMapping> mappings, std::string_view note_id,
                                          std::span<const std::filesystem::path> allowed_roots);

// This device's mappings of the client's current device, read now; none
// without a device or after DEBUG "Failed to fetch device mappings for note
// {id}: {error}" (`note_id` names what they were read for).
struct DeviceMappings {
  MappedPath::Kind failure = MappedPath::Kind::Found;  // NoDevice or Unavailable when unread
  std::vector<NoteMapping> mappings;
};
[[nodiscard]] DeviceMappings read_device_mappings(supabase::SupabaseClient& client, std::string_view note_id);

// read_device_mappings, then find_mapped_path.
[[nodiscard]] MappedPath look_up_local_path(supabase::SupabaseClient& client, std::string_view note_id,
                                            std::span<const std::filesystem::path> allowed_roots);

// The path of look_up_local_path when Found, else none. Nothing is cached;
// blocks on the network.
[[nodiscard]] std::optional<std::filesystem::path> get_local_path_for_note(
    supabase::SupabaseClient& client, std::string_view note_id,
    std::span<const std::filesystem::path> allowed_roots);

// The files of the notes folder ("notes" in `config_dir`, where cloud
// notes are given their files) by the note id they carry, in ASCII lower
// case: markdown files read without following links, each accepted only
// inside the allowed roots; the first file of an id wins.
using NotesFolderFiles = std::map<std::string, std::filesystem::path>;
[[nodiscard]] NotesFolderFiles files_in_notes_folder(const std::filesystem::path& config_dir,
                                                     std::span<const std::filesystem::path> allowed_roots);

// The file of a note the cloud removed: `mapped` itself, unless it is
// Unmapped and this device synced the note (it has a sync base), in which
// case its file in the notes folder, when there is one. The mapping can be
// gone when it was never recorded, or when a removal on another device by
// an older client took every device's mapping with the note.
// `scanned` keeps the folder's listing for further calls of one pass.
[[nodiscard]] MappedPath file_of_removed_note(MappedPath mapped, std::string_view note_id, const SyncContext& context,
                                              std::optional<NotesFolderFiles>& scanned);

}  // namespace mw::sync
