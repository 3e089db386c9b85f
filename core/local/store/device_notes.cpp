/*
 * Deletes a device together with its note mappings, and turns a device's mappings into the notes
 * they name. Both functions bring the requested id to canonical form before any statement and pass
 * the first error on as it came. The removal works on the tables first and on the handle's current
 * device last, while the listing joins mappings and notes in memory by canonical note id.
 */
#include "core/local/store/device_notes.hpp"

#include <string>
#include <unordered_map>
#include <utility>

#include "core/local/store/note_paths.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

Result<void> remove_device(Db& db, const ops::RemoveDevice& request) {
  auto id = security::validate_uuid(request.device_id);
  if (!id) return std::unexpected(std::move(id.error()));

  // One unit, so a failure never leaves a device stripped of its mappings.
  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  if (auto deleted = db.storage().execute(sql::delete_from("DeviceNoteMapping").where(sql::eq("device_id", *id)).build());
      !deleted) {
    return std::unexpected(std::move(deleted.error()));
  }
  if (auto deleted = db.storage().execute(sql::delete_from("Device").where(sql::eq("id", *id)).build()); !deleted) {
    return std::unexpected(std::move(deleted.error()));
  }
  if (auto committed = transaction->commit(); !committed) return std::unexpected(std::move(committed.error()));

  // Waits for the commit: the early returns above leave the handle naming a device whose row is
  // still there.
  if (db.current_device_id() == *id) db.set_current_device_id(std::nullopt);
  return {};
}

Result<std::vector<Note>> fetch_notes_on_device(Db& db, const ops::FetchNotesOnDevice& request) {
  auto id = security::validate_uuid(request.device_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto mappings = fetch_device_mappings(db, *id);
  if (!mappings) return std::unexpected(std::move(mappings.error()));
  if (mappings->empty()) return std::vector<Note>{};

  std::vector<std::string> note_ids;
  note_ids.reserve(mappings->size());
  for (const NoteMapping& mapping : *mappings) note_ids.push_back(mapping.note_id);
  auto found = fetch_notes_by_ids(db, note_ids);
  if (!found) return std::unexpected(std::move(found.error()));

  // One batch read instead of a query per mapping; the answer still follows
  // the mappings, repeats included.
  std::unordered_map<std::string, const Note*> by_id;
  by_id.reserve(found->size());
  // The pointers aim into `found`, which has to stay alive and unchanged until the copies below
  // are made.
  for (const Note& note : *found) by_id.emplace(note.id, &note);
  std::vector<Note> notes;
  notes.reserve(mappings->size());
  for (const NoteMapping& mapping : *mappings) {
    // The map is looked up by canonical id, so another spelling of a UUID still finds its note;
    // text that is no UUID is skipped. Mappings A, B, A with B's note gone give A, A.
    auto canonical = security::validate_uuid(mapping.note_id);
    if (!canonical) continue;
    if (auto it = by_id.find(*canonical); it != by_id.end()) notes.push_back(*it->second);
  }
  return notes;
}

}  // namespace mw::local
