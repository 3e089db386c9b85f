/*
 * Collects the folders to look through and a map from note file to note, then calls
 * file_note::take_over_left for each folder with a callback that says whether a text is already
 * held. Folders and map are filled before the first call because the callback searches the map. A
 * failed lookup is skipped, never reported, as the function answers nothing.
 */
#include "core/local/store/left_kept_files.hpp"

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "core/local/store/note_paths.hpp"
#include "core/local/store/versions.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"

namespace mw::local {

namespace fs = std::filesystem;

void take_over_left_kept_files(Db& db) {
  if (db.storage_kind() == Storage::Kind::Memory) return;
  std::set<fs::path> folders;
  if (auto notes = db.note_files_folder()) folders.insert(*notes);
  std::map<fs::path, Uuid> notes_by_file;
  if (const auto& device = db.current_device_id()) {
    if (auto device_id = security::validate_uuid(*device)) {
      if (auto mappings = fetch_device_mappings(db, *device_id)) {
        for (const NoteMapping& mapping : *mappings) {
          const fs::path file(mapping.local_path);
          auto note_id = security::validate_uuid(mapping.note_id);
          if (!file.is_absolute() || !note_id) continue;
          folders.insert(file.parent_path());
          notes_by_file.emplace(file, std::move(*note_id));
        }
      }
    }
  }
  // The file's present text is compared first: this needs no statement and also works for a file
  // without a mapping.
  const file_note::KnownText known = [&](const fs::path& note_file, std::string_view text) {
    if (auto now = security::read_to_string_no_follow(note_file); now && *now == text) return true;
    const auto note = notes_by_file.find(note_file);
    if (note == notes_by_file.end()) return false;
    auto numbers = fetch_note_snapshot_numbers(db, note->second);
    // A failed lookup counts as "not known", so an error never passes a text off as already held.
    if (!numbers) return false;
    for (const VersionNumberRow& row : *numbers) {
      if (auto version = fetch_note_version(db, note->second, row.version_number);
          version && version->content == text) {
        return true;
      }
    }
    return false;
  };
  for (const fs::path& folder : folders) file_note::take_over_left(db.kept_aside(), folder, known);
}

}  // namespace mw::local
