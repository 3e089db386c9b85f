/*
 * Decides how served requests may touch files by overriding a few notebook operations and leaving
 * the rest to the base class. The constructor gives the base ownership and keeps a typed reference
 * to the same object, which the overrides work through. They hand each request to shared note code
 * or to the notebook itself, and pass any error back to the caller.
 */
#include "server/served_notebook.hpp"

#include <utility>

#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/notefiles/note_service.hpp"

namespace mw::server {

// Bases are initialised before members, so inner() already refers to the notebook when the cast
// runs. The cast is unchecked and holds because the parameter is a LocalBackend.
ServedNotebook::ServedNotebook(std::unique_ptr<local::LocalBackend> notebook)
    : BoxedBackend(std::move(notebook)), notebook_(static_cast<local::LocalBackend&>(inner())) {
  notebook_.db().confine_note_paths();
  // A git branch's rows may hold another server's paths under this device.
  if (notebook_.db().storage_kind() == local::Storage::Kind::Git) local::warn_of_note_paths_outside(notebook_.db());
}

Result<void> ServedNotebook::set_note_path(const ops::SetNotePath& request) {
  // Must come first, because the call below may rename a file.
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

Result<void> ServedNotebook::remove_note(const ops::RemoveNote& request) {
  auto note = local::fetch_note(notebook_, request.note_id);
  // Any failed fetch ends here, not only an unknown id, and the notebook's own removal gives the
  // answer.
  if (!note) return notebook_.remove_note(request);
  // Named because delete_note takes its address.
  const auto seam = notebook_.db().writer_seam();
  auto removed = NoteService(notebook_).delete_note(*note, notebook_.db().user_paths(),
                                                    NoteService::CreatedFile::Left, &seam);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return {};
}

Result<void> ServedNotebook::update_note_content(const ops::UpdateNoteContent& request) {
  return local::update_note_text_under_id(notebook_, request);
}

Result<UpdateResult> ServedNotebook::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  return local::update_note_text_under_id(notebook_, request);
}

}  // namespace mw::server
