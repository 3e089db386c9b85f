#include "server/served_notebook.hpp"

#include <utility>

#include "core/local/local_notebook.hpp"

namespace mw::server {

ServedNotebook::ServedNotebook(std::unique_ptr<local::LocalBackend> notebook)
    : BoxedBackend(std::move(notebook)), notebook_(static_cast<local::LocalBackend&>(inner())) {
  notebook_.db().confine_note_paths();
  // A git branch's rows may hold another server's paths under this device.
  if (notebook_.db().storage_kind() == local::Storage::Kind::Git) local::warn_of_note_paths_outside(notebook_.db());
}

Result<void> ServedNotebook::set_note_path(const ops::SetNotePath& request) {
  auto placed = local::check_path_from_outside(notebook_, request.local_path, request.note_id);
  if (!placed) return placed;
  // The note's file goes along to a new path, so the note keeps one file.
  return local::set_note_path_moving_file(notebook_, request);
}

Result<Note> ServedNotebook::add_note(const ops::AddNote& request) {
  // Without a first text there is no snapshot to fail.
  auto created = local::create_note_with_file(notebook_, request.directory_id, request.name, "");
  if (!created) return std::unexpected(std::move(created.error()));
  return std::move(created->note);
}

Result<Note> ServedNotebook::add_note_with_id(const ops::AddNoteWithId& request) {
  if (request.origin != NoteOrigin::Created) return notebook_.add_note_with_id(request);
  auto created = local::create_note_with_file(notebook_, request);
  if (!created) return std::unexpected(std::move(created.error()));
  return std::move(created->note);
}

namespace {

// A save's answer as the operations answer it: what the versioned write
// found, or the refusal an agent hears for the same save.
Result<UpdateResult> update_result_of(Result<local::NoteSaved> saved) {
  if (!saved) return std::unexpected(std::move(saved.error()));
  using Outcome = local::NoteSaved::Outcome;
  switch (saved->outcome) {
    case Outcome::Saved:
      return UpdateResult{UpdateResult::Success{saved->version}};
    case Outcome::Conflict:
      return UpdateResult{UpdateResult::Conflict{std::move(*saved->conflict)}};
    case Outcome::NotFound:
    case Outcome::ChangedOnDisk:
      break;
  }
  return std::unexpected(local::unsaved_text_error(std::move(*saved)));
}

}  // namespace

// Both writes are the notebook's one save: the client's text under the
// note's own id, the file replaced only while it holds what was read, a file
// renamed or moved on disk never made again at its old path, never another
// note's file or a read-only one written over.
Result<void> ServedNotebook::update_note_content(const ops::UpdateNoteContent& request) {
  if (notebook_.db().storage_kind() == local::Storage::Kind::Memory) return notebook_.update_note_content(request);
  // A file gone from the note's path is made again there only when no file
  // carries the note's id elsewhere: renamed or moved on disk, it is found
  // and written, never a second file with the note's id.
  auto saved = update_result_of(local::save_note_text(
      notebook_,
      {.note_id = request.note_id, .text = request.content, .versioned = false, .recreate_missing = true}));
  if (!saved) return std::unexpected(std::move(saved.error()));
  return {};
}

Result<UpdateResult> ServedNotebook::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  if (notebook_.db().storage_kind() == local::Storage::Kind::Memory) {
    return notebook_.update_note_content_versioned(request);
  }
  return update_result_of(local::save_note_text(
      notebook_,
      {.note_id = request.note_id,
       .text = request.content,
       .expected_version = request.expected_version,
       .recreate_missing = true}));
}

}  // namespace mw::server
