// Removing a note and giving a note file a fresh id.

#include <string>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "core/security/uuid.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

void NoteActions::remove_note() {
  if (!actions::current_note_id(context_.notebook)) {
    Feedback::alert(context_, "No note selected");
    return;
  }
  // The store removes the note selected in its tree, which need not be the
  // note of the active tab, and deals with that note's file on this device
  // itself (after the record is gone, so a refusal loses nothing): the
  // file of no other note is touched here.
  steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::RemoveNote{})));
}

void NoteActions::regenerate_id(const std::string& path) {
  // Through the notebook's one writer, over the text read: an editor's
  // save meanwhile is never written over, and the text the file held is
  // its note's history's first where it is the note's own file.
  CoreBackend* backend = store_.backend();
  auto* notebook = backend ? backend->as<local::LocalBackend>() : nullptr;
  auto regenerated = local::give_file_new_id(notebook, path, security::generate_uuid_v7(clock_.wall_now()));
  if (!regenerated) {
    Feedback::alert(context_, "Failed to regenerate ID: " + regenerated.error().display());
    return;
  }
  std::string told = "Generated new ID for " + path;
  if (!regenerated->empty()) {
    told += "; another program wrote into it meanwhile, its text is kept in";
    for (const auto& copy : *regenerated) told += " " + display_path(copy);
  }
  feedback_.set_status(std::move(told));
}

}  // namespace mw::tui
