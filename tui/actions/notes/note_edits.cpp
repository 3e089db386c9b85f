// The note menu's edits of one note: its name and alias through the store,
// which owns the selected note, and its pin and sync flags on the back end.

#include <optional>
#include <string>

#include "core/local/local_backend.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

void NoteActions::rename_note() {
  const auto prompt = actions::prompt_kit::NamePrompt::titled("Enter new note name:", TuiActionKind::RenameNote);
  auto typed = actions::prompt_kit::take_name(context_, prompt, "Note name cannot be empty");
  if (!typed) return;
  steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::RenameNote{.name = std::move(typed->trimmed)})));
}

void NoteActions::set_note_alias() {
  auto typed = actions::prompt_kit::take(context_);
  steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SetNoteAlias{
      .alias = typed.trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(typed.trimmed))})));
}

void NoteActions::toggle_note_pin(const std::string& note_id) {
  CoreBackend* backend = store_.backend();
  if (backend == nullptr) {
    Feedback::alert(context_, "No backend available");
    return;
  }
  auto pinned = backend->toggle_note_pin({.note_id = note_id});
  if (!pinned) {
    const std::string reason = pinned.error().display();
    feedback_.log("Failed to toggle note pin: " + reason);
    Feedback::alert(context_, "Failed to toggle pin: " + reason);
    return;
  }
  steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::CloseNoteActionsDialog{})));
  Feedback::alert(context_, std::string("Note ") + (*pinned ? "pinned" : "unpinned"));
  // The store's tree holds the note as loaded, and every rebuild of the
  // rows starts from it: the pin goes there, not only into the rows.
  if (auto state = store_.get_inner_mut(); state && *state) {
    for (const TreeItem& row : context_.notebook.items) {
      if (const Note* shown = row.note(); shown && shown->id == note_id) {
        Note changed = *shown;
        changed.is_pinned = *pinned;
        (void)(*state)->root.rename_note(changed);
        break;
      }
    }
  }
  actions::refresh_tree_rows(store_, context_.notebook);
}

void NoteActions::toggle_note_sync(const std::string& note_id) {
  steps_.leave_store_note_menu();
  CoreBackend* backend = store_.backend();
  if (backend == nullptr) {
    Feedback::alert(context_, "No backend available");
    return;
  }
  // The flag lives in the note's file, and a notebook in memory has none:
  // nothing of it is ever synced.
  if (local::keeps_texts_in_memory(*backend)) {
    Feedback::alert(context_, "A notebook in memory is never synced: its notes have no sync to switch.");
    return;
  }
  auto syncing = backend->get_note_sync({.note_id = note_id});
  if (!syncing) {
    Feedback::alert(context_, "Failed to get note sync status: " + syncing.error().display());
    return;
  }
  const bool sync = !*syncing;
  if (auto set = backend->set_note_sync({.note_id = note_id, .sync = sync}); !set) {
    Feedback::alert(context_, "Failed to set note sync status: " + set.error().display());
    return;
  }
  auto& off = context_.notebook.sync_disabled_ids;
  if (sync) {
    off.erase(note_id);
  } else {
    off.insert(note_id);
  }
  Feedback::alert(context_, std::string("Sync ") + (sync ? "enabled" : "disabled") + " for this note");
  actions::refresh_tree_rows(store_, context_.notebook);
}

}  // namespace mw::tui
