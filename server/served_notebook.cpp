#include "server/served_notebook.hpp"

#include <utility>

#include "core/local/local_notebook.hpp"

namespace mw::server {

ServedNotebook::ServedNotebook(std::unique_ptr<local::LocalBackend> notebook)
    : BoxedBackend(std::move(notebook)), notebook_(static_cast<local::LocalBackend&>(inner())) {
  notebook_.db().confine_note_paths();
}

Result<void> ServedNotebook::set_note_path(const ops::SetNotePath& request) {
  auto placed = local::check_path_from_outside(notebook_, request.local_path, request.note_id);
  if (!placed) return placed;
  return notebook_.set_note_path(request);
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

}  // namespace mw::server
