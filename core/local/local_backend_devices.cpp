// The device register and the per-device note paths on the local database.

#include "core/local/local_backend.hpp"
#include "core/local/store/device_notes.hpp"
#include "core/local/store/note_paths.hpp"

namespace mw::local {

// Registering, fetching, listing and touching devices are methods of `Db` itself; the operations
// from `remove_device` down go to free store functions instead.
Result<DeviceData> LocalBackend::register_device(const ops::RegisterDevice& request) {
  return db_.register_device(request.name, request.platform);
}

Result<DeviceData> LocalBackend::fetch_device(const ops::FetchDevice& request) {
  return db_.fetch_device(request.device_id);
}

Result<std::vector<DeviceData>> LocalBackend::fetch_devices(const ops::FetchDevices&) { return db_.fetch_devices(); }

Result<void> LocalBackend::touch_device(const ops::TouchDevice& request) { return db_.touch_device(request.device_id); }

// The `local::` qualifier is needed: inside a member function the plain name finds the member
// first and hides the store function.
Result<void> LocalBackend::remove_device(const ops::RemoveDevice& request) {
  return local::remove_device(db_, request.device_id);
}

Result<std::vector<NoteMapping>> LocalBackend::fetch_device_mappings(const ops::FetchDeviceMappings& request) {
  return local::fetch_device_mappings(db_, request.device_id);
}

// The result has two layers: an error when the lookup fails, and a success that may hold no path.
// Callers must test both before they use the string.
Result<std::optional<std::string>> LocalBackend::fetch_note_path(const ops::FetchNotePath& request) {
  return local::fetch_note_path(db_, request.device_id, request.note_id);
}

// Device, note and path are handed over in this order.
Result<void> LocalBackend::set_note_path(const ops::SetNotePath& request) {
  return local::set_note_path(db_, request.device_id, request.note_id, request.local_path);
}

Result<void> LocalBackend::remove_note_path(const ops::RemoveNotePath& request) {
  return local::remove_note_path(db_, request.device_id, request.note_id);
}

Result<std::vector<Note>> LocalBackend::fetch_notes_on_device(const ops::FetchNotesOnDevice& request) {
  return local::fetch_notes_on_device(db_, request.device_id);
}

}  // namespace mw::local
