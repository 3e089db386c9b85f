#pragma once

// Listings of the local store's conflicts (core/local/store/conflicts.hpp): every
// open conflict, the conflicts of one note, and whether a note has an open
// one. Each listed conflict is built as fetch_conflict builds one.
//
// A listing is not blocked by one damaged folder: an open conflict whose
// local.md or remote.md is missing or unreadable is still listed, with the
// texts that could be read and the others empty, and each such file is
// logged at warning level (conflict id and error, never a text). A failed
// statement or an undecodable row fails the whole call.
//
// Not thread-safe: each call uses the Db exclusively, as every Db operation
// does. Nothing is written.

#include <string_view>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/store/conflicts.hpp"

namespace mw::local {

// The listings below with what each conflict's folder has lost (see
// AvailableConflict), for callers that show it.
[[nodiscard]] Result<std::vector<AvailableConflict>> list_unresolved_conflicts(Db& db);
[[nodiscard]] Result<std::vector<AvailableConflict>> list_note_conflicts(Db& db, std::string_view note_id);

// Every conflict that is not resolved, in no particular order, with the
// texts of its folder.
// Fails with: the statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<ConflictInfo>> fetch_unresolved_conflicts(
    Db& db, const ops::FetchUnresolvedConflicts& request);

// Every conflict of the note, resolved ones included, in no particular
// order. Open conflicts carry the texts of their folders; resolved ones carry
// empty texts and their folders are not touched. An unknown note, or a text
// that is no UUID, has none.
// Fails with: the statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<ConflictInfo>> fetch_note_conflicts(Db& db, const ops::FetchNoteConflicts& request);

// Every resolved conflict, in no particular order, with empty texts; no
// folder is read.
// Fails with: the statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<ConflictInfo>> fetch_resolved_conflicts(Db& db);

// Whether the note has at least one conflict that is not resolved; false for
// a note without conflicts, an unknown note and a text that is no UUID.
// Reads no file.
// Fails with: the statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<bool> has_unresolved_conflicts(Db& db, const ops::HasUnresolvedConflicts& request);

}  // namespace mw::local
