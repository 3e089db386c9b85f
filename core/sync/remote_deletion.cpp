#include "core/sync/remote_deletion.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <optional>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/security/safe_read.hpp"

namespace mw::remote {
namespace {

// The mapping removed; a failure never changes what the deletion did.
void drop_mapping(CoreBackend& backend, std::string_view note_id, const char* warning) {
  if (auto removed = remove_device_mapping(backend, note_id); !removed) {
    spdlog::warn("{} note_id={} error={}", warning, note_id, removed.error().display());
  }
}

bool entry_exists(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Whether the file at `path`, read without following a final link, names
// `note_id` in its metadata. Unreadable or unparsable: it does not.
bool carries_note(const std::filesystem::path& path, std::string_view note_id) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return false;
  auto document = ParsedDocument::parse(*text);
  return document && document->marblewick_id() == note_id;
}

// Both sides with their existing links resolved, so neither ".." nor a
// link makes a file outside the folder look inside it.
bool inside_notes_folder(const std::filesystem::path& path, const std::filesystem::path& notes_dir) {
  if (notes_dir.empty()) return false;
  std::error_code error;
  const auto folder = std::filesystem::weakly_canonical(notes_dir, error);
  if (error) return false;
  const auto parent = std::filesystem::weakly_canonical(path.parent_path(), error);
  if (error) return false;
  return own_files::path_is_within(parent, folder);
}

// The action through the notebook's own writer where the back end is a
// local notebook (its keeper watches what another program still writes
// into), else the process's.
Result<cleanup::CleanupResult> carried_out(CoreBackend& backend, cleanup::CleanupAction action,
                                           const DeletionPlace& place) {
  auto* notebook = backend.as<local::LocalBackend>();
  const auto seam = notebook ? std::optional(notebook->db().writer_seam()) : std::nullopt;
  cleanup::ConfigWriterPathRemover writer(place.paths);
  return cleanup::execute_cleanup(std::move(action), place.configs ? *place.configs : writer, seam ? &*seam : nullptr);
}

RemoteDeletionOutcome cleaned(CoreBackend& backend, std::string_view note_id, cleanup::CleanupAction action,
                              const DeletionPlace& place) {
  const bool deletes = std::holds_alternative<cleanup::Delete>(action);
  if (auto done = carried_out(backend, std::move(action), place); !done) {
    return Failed{"Cleanup failed: " + done.error().display()};
  }
  drop_mapping(backend, note_id, "Failed to remove device mapping after remote deletion cleanup");
  if (deletes) return Deleted{std::string(note_id)};
  return Untracked{std::string(note_id)};
}

// By the one maker: the copy loses the note's block at once, or once a
// program still writing into it is done, so it is never a second file of
// the note.
RemoteDeletionOutcome conflict_copy(CoreBackend& backend, std::string_view note_id, const std::filesystem::path& path,
                                    const DeletionPlace& place) {
  auto done = carried_out(backend, cleanup::ConflictCopy{path}, place);
  if (!done) return Failed{"Could not create conflict copy: " + done.error().display()};
  drop_mapping(backend, note_id, "Failed to remove device mapping after conflict copy save");
  return ConflictCopySaved{std::move(*done->conflict_copy)};
}

}  // namespace

Result<void> remove_device_mapping(CoreBackend& backend, std::string_view note_id) {
  auto device_id = backend.current_device_id();
  if (!device_id) return std::unexpected(Error::invalid_state("No device ID"));
  return backend.remove_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
}

RemoteDeletionOutcome handle_remote_note_deletion(CoreBackend& backend, std::string_view note_id,
                                                  std::optional<NoteOrigin> origin, bool unsaved_edits,
                                                  const DeletionPlace& place) {
  auto device_id = backend.current_device_id();
  if (!device_id) return NoLocalFile{std::string(note_id)};
  auto recorded = backend.fetch_note_path({.device_id = std::move(*device_id), .note_id = std::string(note_id)});
  if (!recorded) return Failed{"Could not look up file path: " + recorded.error().display()};
  if (!*recorded) return NoLocalFile{std::string(note_id)};
  const std::filesystem::path path(**recorded);

  if (!entry_exists(path)) {
    drop_mapping(backend, note_id, "Failed to remove device mapping during no-op deletion");
    return Deleted{std::string(note_id)};
  }
  // The path may name a file that is no longer this note's (replaced, or
  // another note's): that file is the user's and stays as it is.
  if (!carries_note(path, note_id)) {
    drop_mapping(backend, note_id, "Failed to remove device mapping after remote deletion cleanup");
    return Failed{"Cleanup failed: file does not carry note " + std::string(note_id) + ": " + display_path(path)};
  }

  const NoteOrigin kind = origin.value_or(NoteOrigin::Created);
  if (kind == NoteOrigin::Discovered) return cleaned(backend, note_id, cleanup::StripMetadata{path}, place);
  if (kind == NoteOrigin::TomlConfig) return cleaned(backend, note_id, cleanup::RemoveFromConfig{path}, place);
  // A file the system made lives in its notes folder; one elsewhere is the
  // user's own, which loses only its metadata.
  if (!inside_notes_folder(path, place.notes_dir)) return cleaned(backend, note_id, cleanup::StripMetadata{path}, place);
  if (unsaved_edits) return conflict_copy(backend, note_id, path, place);
  return cleaned(backend, note_id, cleanup::Delete{path}, place);
}

}  // namespace mw::remote
