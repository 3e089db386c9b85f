#include "server/served_notebook.hpp"

#include <utility>

#include "core/local/local_notebook.hpp"
#include "core/security/validation.hpp"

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

ServedNotebook::OwnText ServedNotebook::under_own_id(const std::string& note_id, const std::string& text) {
  if (notebook_.db().storage_kind() == local::Storage::Kind::Memory) return {text, std::nullopt};
  auto read = local::fetch_note_and_content(notebook_, note_id);
  std::optional<local::NoteAndContent> file;
  std::string id;
  if (read && read->path) {
    file = std::move(*read);
    id = file->note.id;
  } else if (auto valid = security::validate_uuid(note_id)) {
    // No file yet at the note's path: the new one names the note too.
    id = valid->text();
  } else {
    return {text, std::nullopt};
  }
  auto kept = local::note_text_to_write({.note_id = id, .text = text},
                                        file ? std::optional<std::string_view>(file->content) : std::nullopt);
  // A text the notebook refuses is refused by the write itself.
  return {kept ? std::move(*kept) : text, std::move(file)};
}

Result<void> ServedNotebook::update_note_content(const ops::UpdateNoteContent& request) {
  return notebook_.update_note_content(
      {.note_id = request.note_id, .content = under_own_id(request.note_id, request.content).text});
}

Result<UpdateResult> ServedNotebook::update_note_content_versioned(const ops::UpdateNoteContentVersioned& request) {
  ops::UpdateNoteContentVersioned kept = request;
  OwnText own = under_own_id(request.note_id, request.content);
  kept.content = std::move(own.text);
  // The file just read is not read again.
  if (own.file) return local::update_note_content_versioned(notebook_, kept, *own.file);
  return notebook_.update_note_content_versioned(kept);
}

}  // namespace mw::server
