#pragma once

// Removing a note together with what it left on this device: its file
// dealt with as its origin says (cleanup.hpp), then this device's path for
// it forgotten, so the device stops claiming a path for it.

#include <optional>
#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/platform/user_paths.hpp"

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

  // What a removal did with the note's file: the clean-up carried out, or
  // none when the note has no path on this device, its path is a symbolic
  // link (the file is then left alone), or the clean-up failed.
  struct Removal {
    std::optional<cleanup::CleanupResult> cleanup;
  };

  // Removes the note as the notebook does: with a current device and a path
  // for the note on it, a path that is no symbolic link is cleaned up by
  // origin (the file of a Created note deleted, a Discovered one stripped of
  // the system's metadata, a TomlConfig one dropped from the configuration
  // files) and the device's path is removed; a linked path only loses the
  // mapping. A failed clean-up or mapping removal is logged as a warning
  // and the removal goes on; the configuration files are the user's (of
  // `paths`) and the project's. Last the back end's remove_note runs; its
  // failure `e` is BackendError "Failed to delete note: {e}" (the file and
  // the mapping are gone already). Without a device, or when the path
  // lookup fails, the file and mapping are left alone.
  [[nodiscard]] Result<Removal> delete_note(const Note& note, const platform::UserPaths& paths);

 private:
  CoreBackend& backend_;
};

// The same after a note deleted on another device was removed here; only
// the refusal differs: InvalidState "No device ID" without a current device.
[[nodiscard]] Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id);

}  // namespace mw
