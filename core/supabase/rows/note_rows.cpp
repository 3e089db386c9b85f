/*
 * Converts note rows to `Note` records: `decode_notes` reads the whole reply first, then passes
 * each row through `to_note`, so a reading error returns before any note is built.
 */
#include "core/supabase/rows/note_rows.hpp"

#include "core/supabase/rows/decode.hpp"

namespace mw::supabase {

// Takes the row by value so that its strings can be moved on; a caller that still needs its row
// must pass a copy.
Note to_note(NoteRow row) {
  return Note{.id = std::move(row.id),
              .directory_id = std::move(row.directory_id),
              .name = std::move(row.name),
              .created_at = std::move(row.created_at),
              .updated_at = std::move(row.updated_at),
              .version_number = row.version_number,
              .last_device_id = std::move(row.last_device_id),
              .is_encrypted = row.is_encrypted,
              .encryption_version = row.encryption_version,
              .alias = std::move(row.alias),
              .origin = stored_note_origin(row.origin, false),
              .content_hash = std::move(row.content_hash),
              .is_pinned = row.is_pinned,
              .sort_order = row.sort_order,
              .sync = row.sync};
}

Result<std::vector<Note>> decode_notes(std::string_view body) {
  auto rows = decode_rows<NoteRow>(body);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Note> notes;
  notes.reserve(rows->size());
  // No check is needed per row, as `to_note` cannot fail.
  for (NoteRow& row : *rows) notes.push_back(to_note(std::move(row)));
  return notes;
}

}  // namespace mw::supabase
