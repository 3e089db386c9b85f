#pragma once

// The deletions of notes this device had a file of, kept in the notebook
// (table NoteDeletion, single-file notebooks only: the one the sync daemon
// opens) until the daemon has sent them to the cloud. A note's file may
// stay where it was after its deletion, so its absence cannot tell the
// daemon; this record does. Written in the transaction that removes the
// note's rows (delete_note_rows), so that a note is never gone here while
// the cloud is never told.

#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

inline constexpr std::string_view note_deletion_table = "NoteDeletion";

struct NoteDeletion {
  std::string note_id;
  std::string local_path;  // where this device had its file
  bool operator==(const NoteDeletion&) const = default;
};

// Records the deletion of the note when this device maps a file to it;
// nothing for a note without one (a note made and undone in one call, a
// cloud note held here without a file), nor off a single-file notebook.
// To run before the note's DeviceNoteMapping rows go, in their transaction.
[[nodiscard]] Result<void> record_note_deletion(Db& db, const Uuid& note_id);

// Records the deletion of a note this notebook holds no record of whose
// file lies in its folders carrying its id (find_note_files_by_id): one the
// sync daemon placed here that no front end took in. The path kept is the
// first such file's. Answers whether a file was found, and so a deletion
// recorded; false off a single-file notebook or without a device. The
// caller has made sure the notebook has no such note.
[[nodiscard]] Result<bool> record_deletion_of_unheld_note(Db& db, const Uuid& note_id);

// The deletions not sent yet, oldest first.
[[nodiscard]] Result<std::vector<NoteDeletion>> pending_note_deletions(Db& db);

// The deletion was sent (or is moot); an unknown id changes nothing.
[[nodiscard]] Result<void> forget_note_deletion(Db& db, std::string_view note_id);

}  // namespace mw::local
