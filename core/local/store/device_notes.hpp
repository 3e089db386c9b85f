#pragma once

// The device register: what `Db` itself keeps (registering, reading and
// touching devices) as operations, removing a device and listing the notes
// a device holds files of.
//
// Like every operation on a `Db`, these need it exclusively from their first
// statement to their last.

#include <string_view>
#include <vector>

#include "core/backend/requests/devices.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// The register that `Db` keeps, as the operations of the devices family.
[[nodiscard]] inline Result<DeviceData> register_device(Db& db, const ops::RegisterDevice& request) {
  return db.register_device(request.name, request.platform);
}
[[nodiscard]] inline Result<DeviceData> fetch_device(Db& db, const ops::FetchDevice& request) {
  return db.fetch_device(request.device_id);
}
[[nodiscard]] inline Result<std::vector<DeviceData>> fetch_devices(Db& db, const ops::FetchDevices&) {
  return db.fetch_devices();
}
[[nodiscard]] inline Result<void> touch_device(Db& db, const ops::TouchDevice& request) {
  return db.touch_device(request.device_id);
}

// Deletes the device's path mappings and its Device row in one transaction,
// and forgets it as the current device when it is that one. Conflicts,
// notes' last_device_id and mirrors are left as they are. An id without a
// row succeeds (and still clears an equal current device id).
// Fails with: Validation from validate_uuid (nothing runs); a statement's
// error (nothing deleted, the current device kept).
[[nodiscard]] Result<void> remove_device(Db& db, const ops::RemoveDevice& request);

// One note per mapping of the device whose note still exists, in mapping
// order: two mappings of one note give it twice, a mapping whose note is
// gone gives nothing. Two statements however many mappings there are.
// Fails with: Validation from validate_uuid; fetch_device_mappings' errors;
// fetch_notes_by_ids' errors (no partial list).
[[nodiscard]] Result<std::vector<Note>> fetch_notes_on_device(Db& db, const ops::FetchNotesOnDevice& request);

}  // namespace mw::local
