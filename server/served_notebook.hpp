#pragma once

// The local notebook as `marblewick server` serves it. Every operation goes
// to the notebook unchanged but these, whose effect on this machine's files
// must not be the client's to choose:
//   set_note_path     records only a path local::check_path_from_outside
//                     accepts for the note; any other is refused with its
//                     Validation error before anything is stored, read or
//                     written. This holds for every device, since a client
//                     may make any device the current one. On this
//                     server's own device the note's file (there and
//                     carrying its id) is renamed to a new path where
//                     nothing is yet: the note keeps one file.
//   add_note,         create the note with its own file in the notes
//   add_note_with_id  folder, as every notebook front end does (local::
//                     create_note_with_file), so that its text can be
//                     written and read at once; a note of another origin
//                     stands for a file found elsewhere and is only added.
//   remove_note       the notebook's one delete (NoteService::delete_note),
//                     as an agent's delete: the records go, a file the
//                     notebook made stays with whatever another program
//                     saved into it, a user's own file loses only the
//                     notebook's metadata; an id that names no note goes
//                     to the notebook's removal as it is.
//   update_note_content,  the notebook's one save, as the notebook's own
//   update_note_content_  writes are (local::save_note_text), with the
//   versioned             client's text under the note's own id
//                         (local::update_note_text_under_id): a client
//                         hears where a text kept beside a changed file
//                         went.
// Every note path the notebook stores is read and written only where
// set_note_path would have let it lead (Db::confine_note_paths): the rows of
// a git-served notebook are whoever's can push to its branch.
// Like the notebook, one operation at a time.

#include <memory>
#include <optional>
#include <string>

#include "core/backend/boxed_backend.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::server {

class ServedNotebook final : public BoxedBackend {
 public:
  // Precondition: `notebook` is not null.
  explicit ServedNotebook(std::unique_ptr<local::LocalBackend> notebook);

  [[nodiscard]] Result<void> set_note_path(const ops::SetNotePath& request) override;
  [[nodiscard]] Result<Note> add_note(const ops::AddNote& request) override;
  [[nodiscard]] Result<Note> add_note_with_id(const ops::AddNoteWithId& request) override;
  [[nodiscard]] Result<void> remove_note(const ops::RemoveNote& request) override;
  [[nodiscard]] Result<void> update_note_content(const ops::UpdateNoteContent& request) override;
  [[nodiscard]] Result<UpdateResult> update_note_content_versioned(
      const ops::UpdateNoteContentVersioned& request) override;

 private:
  local::LocalBackend& notebook_;
};

}  // namespace mw::server
