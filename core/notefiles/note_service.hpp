#pragma once

// The notebook's note operations that reach past the back end: removing a
// note together with the file it left on this device (dealt with as its
// origin says, cleanup.hpp), and creating a note backed by a file the user
// chose.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/atomic_write.hpp"

namespace mw {

// A file-backed note to create.
struct CreateNoteRequest {
  std::string name;
  std::string directory_id;
  std::string content;
  std::vector<std::string> workspaces;
  std::optional<std::string> file_path;
};

// What a creation answered: the new note, or the text of its refusal.
struct NoteResult {
  struct Created {
    std::string id;
    std::string name;
    std::string directory_id;
    std::string file_path;
    bool operator==(const Created&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };
  std::variant<Created, Error> value;
  bool operator==(const NoteResult&) const = default;
};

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

  // The current device's path for `note_id`, or none when the back end
  // records none. DeviceNotFound "no device registered" without a current
  // device; the lookup's failure comes back unchanged.
  [[nodiscard]] Result<std::optional<std::string>> get_note_file_path(std::string_view note_id);

  // Deals with the file at `path` that the removed `note` left, as its
  // origin says (the file of a Created note deleted, a Discovered one
  // stripped of the system's metadata, a TomlConfig one dropped from the
  // configuration files: the user's, of `paths`, and the project's). A path
  // that is a symbolic link is left alone, and so is its target; so is the
  // file of a Created note that does not carry its id (another file holds
  // the path now). The clean-up carried out, or none (a link, a missing
  // file, a file without the id, a failure; those last two are logged as
  // warnings).
  // `seam` is the note-file writer's a removed file goes through (none: the
  // process's own). A Created note's file is removed only while it holds
  // the text the writer last read from or wrote to it in this process, or,
  // where it did neither, the text of `recorded` (recorded_text_hash, taken
  // while the note still had its history); any other text is kept as a
  // copy. With neither, the file is removed over the text read as it goes.
  [[nodiscard]] static std::optional<cleanup::CleanupResult> cleanup_note_file(
      const Note& note, const std::filesystem::path& path, const platform::UserPaths& paths,
      const file_note::WriterSeam* seam = nullptr, std::optional<std::string> recorded = std::nullopt);

  // The content hash of the text the notebook recorded for `note`: the one
  // its last save wrote at the note's version as the caller knows it
  // (`note.version_number`), as `seam` answers it (WriterSeam::written_hash);
  // else that of its newest snapshot where that one's number is the note's
  // version as the caller knows it (`note.version_number`), which it then
  // holds (after its creation or a restore). None otherwise, or when they
  // cannot be read (logged).
  [[nodiscard]] std::optional<std::string> recorded_text_hash(const Note& note,
                                                              const file_note::WriterSeam* seam = nullptr);

  // What a removal did with the note's file.
  struct Removal {
    std::optional<cleanup::CleanupResult> cleanup;
  };

  // What becomes of the file of a note the notebook made (origin Created):
  // removed by cleanup_note_file, or left as it is, the note's last text
  // and whatever another program wrote into it with it (an agent's delete,
  // which no user saw).
  enum class CreatedFile { Removed, Left };

  // Removes the note as the notebook does: looks its path up first (without
  // a device, or when the lookup fails, there is none), removes the record
  // (its path mappings go with it), and only then cleans the file up with
  // cleanup_note_file (a Created note's only when `created` is Removed,
  // compared with the text recorded before the record went). A
  // refusal is BackendError "Failed to delete note: {e}" and leaves the file
  // and the mapping as they were, so a note the back end keeps never loses
  // its text. A note whose file is read-only (file_note::refuse_read_only)
  // and would be touched is refused with that error before anything
  // changes.
  [[nodiscard]] Result<Removal> delete_note(const Note& note, const platform::UserPaths& paths,
                                            CreatedFile created = CreatedFile::Removed,
                                            const file_note::WriterSeam* seam = nullptr);

  // Creates the file-backed note `request` asks for: refuses a name that is
  // empty after trimming ("Note name cannot be empty"), then create_native.
  [[nodiscard]] NoteResult create(const CreateNoteRequest& request, const file_note::WriterSeam* seam = nullptr);

  // Refuses a request without a path ("File path is required for
  // file-backed notes") or whose path is a symbolic link ("Invalid path:
  // {error}"), then runs file_note::create_file_note; its failure becomes
  // "Failed to create note: {error}". `storage` is handed to the file's
  // write (null: the real file system). The text written is remembered
  // through `seam`, the notebook's writer (none: the process's own, which
  // keeps it for this process only), for a later removal to compare with.
  [[nodiscard]] NoteResult create_native(const CreateNoteRequest& request,
                                         const security::StableStorage* storage = nullptr,
                                         const file_note::WriterSeam* seam = nullptr);

 private:
  CoreBackend& backend_;
};

// The same after a note deleted on another device was removed here; only
// the refusal differs: InvalidState "No device ID" without a current device.
[[nodiscard]] Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id);

}  // namespace mw
