#pragma once

// Where each device keeps each note's file: the rows of DeviceNoteMapping,
// one per device and note.
//
// Like every operation on a `Db`, these need it exclusively from their first
// statement to their last.

#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// The path at which the device keeps the note's file, or nothing without a
// mapping row (the first row when there are several).
// Fails with: Validation from validate_uuid for either id; the statement's
// error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::optional<std::string>> fetch_note_path(Db& db, std::string_view device_id,
                                                                 std::string_view note_id);

// Replaces the device's mapping of the note with `local_path`: reads the
// previous mapping, deletes the device's rows for the note and inserts the
// new one. When the insert fails the previous mapping is inserted again
// (logged either way) and the insert's error is answered.
// Fails with: Validation from validate_uuid for either id; a statement's
// error.
[[nodiscard]] Result<void> set_note_path(Db& db, std::string_view device_id, std::string_view note_id,
                                         std::string_view local_path);

}  // namespace mw::local
