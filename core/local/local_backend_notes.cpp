#include "core/local/local_backend.hpp"
#include "core/local/note_changes.hpp"
#include "core/local/note_content.hpp"
#include "core/local/notes.hpp"

namespace mw::local {

Result<std::vector<Note>> LocalBackend::fetch_notes(const ops::FetchNotes& request) {
  return local::fetch_notes(db_, request.directory_id);
}

Result<std::string> LocalBackend::fetch_note_content(const ops::FetchNoteContent& request) {
  return local::fetch_note_content(db_, request.note_id);
}

Result<Note> LocalBackend::add_note(const ops::AddNote& request) {
  return local::add_note(db_, request.directory_id, request.name);
}

Result<Note> LocalBackend::add_note_with_id(const ops::AddNoteWithId& request) {
  return local::add_note_with_id(db_, request.note_id, request.directory_id, request.name, request.origin,
                                 request.sort_order);
}

Result<void> LocalBackend::remove_note(const ops::RemoveNote& request) {
  return local::remove_note(db_, request.note_id);
}

}  // namespace mw::local
