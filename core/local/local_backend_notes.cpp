/*
 * Carries out the note operations by unpacking each request and calling the store function of the
 * same name on the owned database; results and errors come back unchanged. The plain content write
 * differs in one point: it also hands over a mirror sync made from the same database. Calls are
 * written with `local::` because the member would otherwise hide the store function.
 */
#include "core/local/local_backend.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/note_changes.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/notes.hpp"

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

// Unlike `add_note`, the caller decides the id, the origin and the sort order here.
Result<Note> LocalBackend::add_note_with_id(const ops::AddNoteWithId& request) {
  return local::add_note_with_id(db_, request.note_id, request.directory_id, request.name, request.origin,
                                 request.sort_order);
}

Result<void> LocalBackend::remove_note(const ops::RemoveNote& request) {
  return local::remove_note(db_, request.note_id);
}

Result<void> LocalBackend::rename_note(const ops::RenameNote& request) {
  return local::rename_note(db_, request.note_id, request.name);
}

// A written note refreshes its mirrors at once; their failures are only
// logged by the content write.
Result<void> LocalBackend::update_note_content(const ops::UpdateNoteContent& request) {
  // The sync is built before the write starts and passed in, so the store function decides when to
  // run it. It works on the same `db_` as the write.
  return local::update_note_content(db_, request.note_id, request.content, source_mirror_sync(db_));
}

Result<void> LocalBackend::move_note(const ops::MoveNote& request) {
  return local::move_note(db_, request.note_id, request.directory_id);
}

Result<void> LocalBackend::reorder_note(const ops::ReorderNote& request) {
  return local::reorder_note(db_, request.note_id, request.sort_order);
}

Result<void> LocalBackend::update_note_alias(const ops::UpdateNoteAlias& request) {
  return local::update_note_alias(db_, request.note_id, request.alias);
}

// The bool comes from the store, so callers need no second read after the toggle.
Result<bool> LocalBackend::toggle_note_pin(const ops::ToggleNotePin& request) {
  return local::toggle_note_pin(db_, request.note_id);
}

Result<bool> LocalBackend::get_note_sync(const ops::GetNoteSync& request) {
  return local::get_note_sync(db_, request.note_id);
}

Result<void> LocalBackend::set_note_sync(const ops::SetNoteSync& request) {
  return local::set_note_sync(db_, request.note_id, request.sync);
}

}  // namespace mw::local
