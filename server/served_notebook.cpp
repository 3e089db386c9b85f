#include "server/served_notebook.hpp"

#include <utility>

#include "core/local/local_notebook.hpp"
#include "core/security/validation.hpp"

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

std::string ServedNotebook::under_own_id(const std::string& note_id, const std::string& text) {
  if (notebook_.db().storage_kind() == local::Storage::Kind::Memory) return text;
  auto read = local::fetch_note_and_content(notebook_, note_id);
  std::optional<std::string_view> current;
  std::string id = note_id;
  if (read && read->path) {
    current = read->content;
    id = read->note.id;
  } else if (auto valid = security::validate_uuid(note_id)) {
    // No file yet at the note's path: the new one names the note too.
    id = valid->text();
  } else {
    return text;
  }
  auto kept = local::note_text_to_write({.note_id = id, .text = text}, current);
  // A text the notebook refuses is refused by the write itself.
  return kept ? std::move(*kept) : text;
}

Result<void> ServedNotebook::update_note_content(const ops::UpdateNoteContent& request) {
  return notebook_.update_note_content({.note_id = request.note_id, .content = under_own_id(request.note_id, request.content)});
}

Result<UpdateResult> ServedNotebook::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  ops::UpdateNoteContentVersioned kept = request;
  kept.content = under_own_id(request.note_id, request.content);
  return notebook_.update_note_content_versioned(kept);
}

}  // namespace mw::server
