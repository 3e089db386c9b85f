/*
 * Gives callers that hold a `LocalBackend` free functions over its database. The usual shape is to
 * unwrap `backend.db()` and call the overload of the same name that takes a `Db`. Where the store
 * wants a checked id, the text is validated here first and a bad id returns before the database is
 * touched; other ids are passed on as text. A few functions do more: conflicts are converted to a
 * listing type, a name search is turned into a pattern, and note paths outside the notebook are
 * logged.
 */
#include "core/local/local_notebook.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/store/note_file_search.hpp"
#include "core/local/store/conflict_listing.hpp"
#include "core/local/store/mirror_validation.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/created_note.hpp"
#include "core/local/store/directories.hpp"
#include "core/local/store/meta.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_file_move.hpp"
#include "core/local/store/note_listing.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/reconcile.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"
#include "core/local/store/workspaces.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

// Takes the result by value so that its conflicts can be moved out instead of copied. An error
// passes through unchanged, and an empty list stays a success.
Result<std::vector<ListedConflict>> as_listed(Result<std::vector<AvailableConflict>> available) {
  if (!available) return std::unexpected(std::move(available.error()));
  std::vector<ListedConflict> listed;
  listed.reserve(available->size());
  for (AvailableConflict& entry : *available) {
    // Must be read before the next line moves the conflict out of `entry`, since the answer may
    // depend on it.
    const bool lost = entry.local_lost();
    listed.push_back({.conflict = std::move(entry.conflict), .local_lost = lost});
  }
  return listed;
}

}  // namespace

// Lets callers tell a missing row from other failures without reaching into the `sql` namespace.
bool is_missing_row(const Error& error) { return sql::is_missing_row(error); }

// The front end's id is checked here, once; the store takes it as a Uuid.
Result<Note> fetch_note(LocalBackend& backend, std::string_view note_id) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  // Picks the `Db` overload, not this function again: a `Db` does not convert to a `LocalBackend`,
  // whose constructor is explicit.
  return fetch_note(backend.db(), *id);
}

// Tags and workspaces share one store function; `tag_kind` selects which it works on. The id is
// passed on as text and not checked at this level.
Result<TagData> add_tag_with_id(LocalBackend& backend, std::string_view id, std::string name,
                                std::optional<std::string> color) {
  return add_label_with_id(backend.db(), tag_kind, id, std::move(name), std::move(color));
}

Result<Directory> add_directory_with_id(LocalBackend& backend, std::string_view id, std::string_view parent_id,
                                        std::string_view name) {
  return add_directory_with_id(backend.db(), id, parent_id, name);
}

Result<WorkspaceData> add_workspace_with_id(LocalBackend& backend, std::string_view id, std::string name,
                                            std::optional<std::string> color) {
  return add_label_with_id(backend.db(), workspace_kind, id, std::move(name), std::move(color));
}

// The old id comes before the new one. Both are plain text views, so the compiler would not notice
// a swap.
Result<TagData> rekey_tag(LocalBackend& backend, std::string_view old_id, std::string_view new_id) {
  return rekey_label(backend.db(), tag_kind, old_id, new_id);
}

Result<WorkspaceData> rekey_workspace(LocalBackend& backend, std::string_view old_id, std::string_view new_id) {
  return rekey_label(backend.db(), workspace_kind, old_id, new_id);
}

Result<NoteAndContent> fetch_note_and_content(LocalBackend& backend, std::string_view note_id) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  // The validated id is a `Uuid`, so this reaches the overload below, which is also open to
  // callers that already hold a checked id.
  return fetch_note_and_content(backend, *id);
}

Result<NoteAndContent> fetch_note_and_content(LocalBackend& backend, const Uuid& note_id) {
  // A file renamed or moved on disk while no index watched is found by its
  // id there.
  return fetch_note_and_content(backend.db(), note_id);
}

// The start id is checked here, while the depth and the limit go to the store as given.
Result<NoteListing> list_notes_below(LocalBackend& backend, std::string_view start_id, bool recursive,
                                     unsigned max_depth, std::size_t limit) {
  auto start = security::validate_uuid(start_id);
  if (!start) return std::unexpected(std::move(start.error()));
  return list_notes_below(backend.db(), *start, recursive, max_depth, limit);
}

// Takes the same bounds as `list_notes_below` but hands the notes to `sink` instead of returning a
// listing.
Result<bool> each_note_below(LocalBackend& backend, std::string_view start_id, bool recursive, unsigned max_depth,
                             std::size_t limit, ListedNoteSink& sink) {
  auto start = security::validate_uuid(start_id);
  if (!start) return std::unexpected(std::move(start.error()));
  return each_note_below(backend.db(), *start, recursive, max_depth, limit, sink);
}

Result<ChangeStamp> change_stamp(LocalBackend& backend) { return backend.db().storage().change_stamp(); }

Result<DirectoryTree> read_directory_tree(LocalBackend& backend, std::string_view start_id) {
  auto start = security::validate_uuid(start_id);
  if (!start) return std::unexpected(std::move(start.error()));
  // This store function takes text, so the validated id is turned back into its text form; the
  // caller's own spelling is not used further.
  return read_directory_tree(backend.db(), start->text());
}

Result<bool> is_directory_below(LocalBackend& backend, std::string_view directory_id, std::string_view ancestor_id) {
  auto id = security::validate_uuid(directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return is_directory_below(backend.db(), id->text(), ancestor_id);
}

Result<std::vector<Note>> search_notes_by_name(LocalBackend& backend, std::string_view query) {
  // The wildcards on both sides match the query anywhere in a name: "plan" becomes "%plan%". An
  // empty query becomes "%%", which matches every name.
  return fetch_notes_named_like(backend.db(), "%" + std::string(query) + "%");
}

Result<std::vector<Note>> fetch_recent_notes(LocalBackend& backend, std::uint32_t limit) {
  return fetch_recent_notes(backend.db(), limit);
}

Result<std::vector<ListedConflict>> list_unresolved_conflicts(LocalBackend& backend) {
  return as_listed(list_unresolved_conflicts(backend.db()));
}

Result<std::vector<ListedConflict>> list_note_conflicts(LocalBackend& backend, std::string_view note_id) {
  return as_listed(list_note_conflicts(backend.db(), note_id));
}

Result<CreatedNote> create_note_with_file(LocalBackend& backend, std::string_view directory_id, std::string name,
                                          std::string_view content) {
  return create_note_with_file(backend.db(), directory_id, std::move(name), content);
}

// The variant for a note whose id the caller has chosen; everything about the note comes from the
// request.
Result<CreatedNote> create_note_with_file(LocalBackend& backend, const ops::AddNoteWithId& request) {
  return create_note_with_file(backend.db(), request);
}

std::optional<std::filesystem::path> notebook_directory_holding(const LocalBackend& backend,
                                                                const std::filesystem::path& path) {
  return notebook_directory_holding(backend.db(), path);
}

// The places are read anew from the database on each call, so the check follows the notebook's
// present folders.
Result<void> check_path_from_outside(const LocalBackend& backend, std::string_view path, std::string_view note_id) {
  return path_places::check_place(notebook_places(backend.db()), path, note_id);
}

Result<void> set_note_path_moving_file(LocalBackend& backend, const ops::SetNotePath& request) {
  return set_note_path_moving_file(backend.db(), request);
}

// Only logs and has no way to report failure: it returns silently when no device is set or its id
// does not validate, and a failed listing becomes a warning of its own.
void warn_of_note_paths_outside(Db& db) {
  const std::optional<std::string> device = db.current_device_id();
  if (!device) return;
  auto device_id = security::validate_uuid(*device);
  if (!device_id) return;
  auto mappings = fetch_device_mappings(db, *device_id);
  if (!mappings) {
    spdlog::warn("Could not list this device's note paths device_id={} error={}", *device, mappings.error().display());
    return;
  }
  // Gathered once, before the loop, so every mapping is judged against the same places.
  const path_places::NotebookPlaces places = notebook_places(db);
  std::size_t outside = 0;
  // Points into `mappings`, which stays alive and unchanged until the warning below has used it.
  const NoteMapping* first = nullptr;
  for (const NoteMapping& mapping : *mappings) {
    if (path_places::within_places(places, mapping.local_path)) continue;
    // Keeps the earliest path outside as the example for the warning, while the counter goes on.
    // With 5 mappings of which the second and fourth lie outside, the log says 2 of 5 and shows
    // the second.
    if (first == nullptr) first = &mapping;
    ++outside;
  }
  // Still null exactly when nothing was counted, so a notebook with all paths inside logs nothing.
  if (first == nullptr) return;
  // `front()` must not be called on an empty list, so no folders gives an empty name in the
  // message.
  const std::string folder = places.folders.empty() ? std::string() : display_path(places.folders.front());
  spdlog::warn(
      "{} of this device's {} note paths lie outside the notes folder {}{} (the first: {}): those notes read as not "
      "found here{}, and a note given a file here loses its file in the other notebook. Serve the branch from one "
      "home per host",
      outside, mappings->size(), folder, places.folders.size() > 1 ? " and the configured roots" : "",
      first->local_path, shared_device_hint);
}

Result<void> check_mirror_target_place(LocalBackend& backend, std::string_view target) {
  return validate_target_not_in_tracked_directory(backend.db(), target);
}

// Hands back the store's count, so the caller can see whether any mirror was concerned.
Result<std::uint64_t> update_moved_mirror_source_path(LocalBackend& backend, std::string_view old_path,
                                                      std::string_view new_path) {
  return update_moved_mirror_source_path(backend.db(), old_path, new_path);
}

// Checks the id only; the version number reaches the store as given.
Result<void> set_note_version_number(LocalBackend& backend, std::string_view note_id, std::int64_t version_number) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return set_note_version_number(backend.db(), *id, version_number);
}

Result<std::uint64_t> count_notes(LocalBackend& backend) { return count_notes(backend.db()); }

// Addresses one version by note id and number together; only the id is checked before the store is
// called.
Result<void> replace_note_version_text(LocalBackend& backend, std::string_view note_id, std::int64_t version_number,
                                       std::string_view content) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return replace_note_version_text(backend.db(), *id, version_number, content);
}

// The optional inside the `Result` keeps "no value for this key" apart from a read that failed.
Result<std::optional<std::string>> fetch_meta_value(LocalBackend& backend, std::string_view key) {
  return fetch_meta_value(backend.db(), key);
}

Result<void> set_meta_value(LocalBackend& backend, std::string_view key, std::string_view value) {
  return set_meta_value(backend.db(), key, value);
}

Result<void> remove_meta_value(LocalBackend& backend, std::string_view key) {
  return remove_meta_value(backend.db(), key);
}

Result<std::vector<MetaEntry>> fetch_meta_entries_with_prefix(LocalBackend& backend, std::string_view prefix) {
  return fetch_meta_entries_with_prefix(backend.db(), prefix);
}

// Returns plain `ConflictInfo` entries, without the `local_lost` flag that
// `list_unresolved_conflicts` adds.
Result<std::vector<ConflictInfo>> fetch_resolved_conflicts(LocalBackend& backend) {
  return fetch_resolved_conflicts(backend.db());
}

Result<ReconciliationResult> reconcile_orphaned_mappings(LocalBackend& backend) {
  return reconcile_orphaned_mappings(backend.db());
}

}  // namespace mw::local
