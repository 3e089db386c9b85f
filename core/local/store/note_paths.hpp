#pragma once

// Where each device keeps each note's file: the rows of DeviceNoteMapping,
// one per device and note.
//
// Each operation takes its request and checks its ids with validate_uuid
// (the device id first) before any statement runs; the steps that other
// store code shares take `Uuid`. The statements carry the canonical
// lower-case text.
// Paths are stored and answered exactly as given, the empty text included.
//
// Like every operation on a `Db`, these need it exclusively from their first
// statement to their last.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/devices.hpp"
#include "core/data/device.hpp"
#include "core/data/json/json.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

// One DeviceNoteMapping row, columns read by label.
struct MappingRow {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::string last_synced;
};
MW_RECORD(MappingRow, MW_FIELD(device_id), MW_FIELD(note_id), MW_FIELD(local_path), MW_FIELD(last_synced));

// The `name` column of one row.
struct NameOnlyRow {
  std::string name;
};
MW_RECORD(NameOnlyRow, MW_FIELD(name));

// The path at which the device keeps the note's file, or nothing without a
// mapping row (the first row when there are several).
// Fails with: Validation from validate_uuid for either id; the statement's
// error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::optional<std::string>> fetch_note_path(Db& db, const ops::FetchNotePath& request);
[[nodiscard]] Result<std::optional<std::string>> fetch_note_path(Db& db, const Uuid& device_id, const Uuid& note_id);

// Replaces the device's mapping of the note with `local_path`: reads the
// previous mapping, deletes the device's rows for the note and inserts the
// new one, so the pair ends with exactly one row. When the insert fails the
// previous mapping is inserted again (logged either way) and the insert's
// error is answered.
// Fails with: Validation from validate_uuid for either id; a statement's
// error; RowConversion when the previous mapping cannot be read.
[[nodiscard]] Result<void> set_note_path(Db& db, const ops::SetNotePath& request);
[[nodiscard]] Result<void> set_note_path(Db& db, const Uuid& device_id, const Uuid& note_id,
                                         std::string_view local_path);

// Every mapping of the device, in the order the storage yields them; empty
// for a device without rows.
// Fails with: Validation from validate_uuid; the statement's error;
// RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<NoteMapping>> fetch_device_mappings(Db& db, const ops::FetchDeviceMappings& request);
[[nodiscard]] Result<std::vector<NoteMapping>> fetch_device_mappings(Db& db, const Uuid& device_id);

// Deletes every mapping row of the pair; succeeds when there is none.
// Fails with: Validation from validate_uuid for either id; the statement's
// error.
[[nodiscard]] Result<void> remove_note_path(Db& db, const ops::RemoveNotePath& request);
[[nodiscard]] Result<void> remove_note_path(Db& db, const Uuid& device_id, const Uuid& note_id);

// The note's display name (the first row's).
// Fails with: NotFound "note not found: <id>" without a Note row; the
// statement's error; RowConversion.
[[nodiscard]] Result<std::string> fetch_note_name(Db& db, const Uuid& note_id);

}  // namespace mw::local
