/*
 * Both functions ask for the current device first and stop there without one, so the back end is
 * never asked to remove a path for an unknown device.
 */
#include "core/operations/note_service.hpp"

#include <string>

namespace mw {

Result<void> NoteService::remove_note_mapping(std::string_view note_id) {
  auto device_id = backend_.current_device_id();
  if (!device_id) return std::unexpected(Error::device_not_found("no device registered"));
  // The request gets its own string, as note_id is only a view.
  return backend_.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id) {
  auto device_id = backend.current_device_id();
  if (!device_id) return std::unexpected(Error::invalid_state("No device ID"));
  return backend.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

}  // namespace mw
