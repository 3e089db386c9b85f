#pragma once

// Forgetting the current device's path for a note once its file is gone
// from this device, so the device stops claiming a path for it.

#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"

namespace mw {

// The note operations the notebook's note actions share, over any back end.
// Holds a reference to the back end, which must outlive it; holds no lock of
// its own, so it is as thread-safe as the back end.
class NoteService {
 public:
  explicit NoteService(CoreBackend& backend) : backend_(backend) {}

  // Removes the current device's path for `note_id` after a local removal.
  // Without a current device: DeviceNotFound "no device registered", and no
  // other back-end call. Otherwise the back end's `remove_note_path` answer,
  // failure included, comes back unchanged; nothing is retried.
  [[nodiscard]] Result<void> remove_note_mapping(std::string_view note_id);

 private:
  CoreBackend& backend_;
};

// The same after a note deleted on another device was removed here; only
// the refusal differs: InvalidState "No device ID" without a current device.
[[nodiscard]] Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id);

}  // namespace mw
