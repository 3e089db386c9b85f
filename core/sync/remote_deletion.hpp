#pragma once

// What a note deleted on another device does to this device's file: the
// file is deleted, stripped of its metadata, dropped from the configuration
// files or kept as a conflict copy, by how the note entered tracking and
// whether it has unsaved edits here, and this device's mapping of the note
// goes. Only a file that still carries the note's id is ever touched.
//
// Blocks on the file system and the back end; keeps no state.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::remote {

struct Deleted {
  std::string note_id;
  bool operator==(const Deleted&) const = default;
};
// The note had unsaved edits; its file lives on under this name.
struct ConflictCopySaved {
  std::filesystem::path path;
  bool operator==(const ConflictCopySaved&) const = default;
};
// This device has no device id or no path for the note: nothing was done.
struct NoLocalFile {
  std::string note_id;
  bool operator==(const NoLocalFile&) const = default;
};
// The file stays, out of tracking.
struct Untracked {
  std::string note_id;
  bool operator==(const Untracked&) const = default;
};
// A step failed; the message is for the user.
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};

using RemoteDeletionOutcome = std::variant<Deleted, ConflictCopySaved, NoLocalFile, Untracked, Failed>;

// Where the deletion may act.
struct DeletionPlace {
  // The folder the system gives notes their files in: a created note's
  // file is deleted only below it.
  std::filesystem::path notes_dir;
  // Whose configuration files a tracked path is dropped from.
  platform::UserPaths paths;
  // What drops it; null: the configuration writer over `paths`.
  cleanup::ConfigPathRemover* configs = nullptr;
};

// This device's mapping of the note removed: InvalidState "No device ID"
// without a current device, else remove_note_path's answer.
[[nodiscard]] Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id);

// 1. The file: none without a current device or a recorded path
//    (NoLocalFile); a failed look-up is Failed "Could not look up file
//    path: {error}".
// 2. Nothing at the path: the mapping goes, Deleted.
// 3. The file, read without following links, must carry the note's id;
//    otherwise it stays untouched, the mapping goes and the answer is
//    Failed "Cleanup failed: file does not carry note {id}: {path}".
// 4. Discovered: metadata stripped; TomlConfig: dropped from the
//    configuration files; Created or none: deleted when it lies in the
//    notes folder, else stripped. With unsaved edits a Created (or unknown)
//    note's file in the notes folder becomes a conflict copy instead, by
//    the keeper's one maker (its metadata goes at once, or once a program
//    still writing into it is done). A local notebook's own writer does
//    the file's work. A failed step is Failed "Cleanup failed:
//    {error}" (or "Could not create conflict copy: {error}") and keeps the
//    mapping; after a successful one the mapping goes (its failure only a
//    warning).
[[nodiscard]] RemoteDeletionOutcome handle_remote_note_deletion(CoreBackend& backend, std::string_view note_id,
                                                                std::optional<NoteOrigin> origin, bool unsaved_edits,
                                                                const DeletionPlace& place);

}  // namespace mw::remote
