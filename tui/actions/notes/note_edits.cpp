// The note menu's edits of one note: its name and alias through the store,
// which owns the selected note, and its pin and sync flags on the back end.

#include <optional>
#include <string>

#include "tui/actions/prompt_kit.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {

std::optional<Note> App::current_note() const {
  const NotebookContext& notebook = context.notebook;
  if (notebook.active_tab && *notebook.active_tab < notebook.tabs.size()) return notebook.tabs[*notebook.active_tab].note;
  if (const TreeItem* row = notebook.selected_item()) {
    if (const Note* note = row->note()) return *note;
  }
  return std::nullopt;
}

void App::handle_rename_note() {
  const auto prompt = actions::prompt_kit::NamePrompt::titled("Enter new note name:", TuiActionKind::RenameNote);
  auto typed = actions::prompt_kit::take_name(context, prompt, "Note name cannot be empty");
  if (!typed) return;
  handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::RenameNote{.name = std::move(typed->trimmed)})));
}

void App::handle_set_note_alias() {
  auto typed = actions::prompt_kit::take(context);
  handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SetNoteAlias{
      .alias = typed.trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(typed.trimmed))})));
}

void App::handle_toggle_note_pin(const std::string& note_id) {
  CoreBackend* backend = store.backend();
  if (backend == nullptr) {
    context.alert_message = "No backend available";
    return;
  }
  auto pinned = backend->toggle_note_pin({.note_id = note_id});
  if (!pinned) {
    const std::string reason = pinned.error().display();
    log("Failed to toggle note pin: " + reason);
    context.alert_message = "Failed to toggle pin: " + reason;
    return;
  }
  handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::CloseNoteActionsDialog{})));
  context.alert_message = std::string("Note ") + (*pinned ? "pinned" : "unpinned");
  // The store's tree holds the note as loaded, and every rebuild of the
  // rows starts from it: the pin goes there, not only into the rows.
  if (auto state = store.get_inner_mut(); state && *state) {
    for (const TreeItem& row : context.notebook.items) {
      if (const Note* shown = row.note(); shown && shown->id == note_id) {
        Note changed = *shown;
        changed.is_pinned = *pinned;
        (void)(*state)->root.rename_note(changed);
        break;
      }
    }
  }
  handle_refresh_tree_items();
}

void App::handle_toggle_note_sync(const std::string& note_id) {
  leave_store_note_menu();
  CoreBackend* backend = store.backend();
  if (backend == nullptr) {
    context.alert_message = "No backend available";
    return;
  }
  auto syncing = backend->get_note_sync({.note_id = note_id});
  if (!syncing) {
    context.alert_message = "Failed to get note sync status: " + syncing.error().display();
    return;
  }
  const bool sync = !*syncing;
  if (auto set = backend->set_note_sync({.note_id = note_id, .sync = sync}); !set) {
    context.alert_message = "Failed to set note sync status: " + set.error().display();
    return;
  }
  auto& off = context.notebook.sync_disabled_ids;
  if (sync) {
    off.erase(note_id);
  } else {
    off.insert(note_id);
  }
  context.alert_message = std::string("Sync ") + (sync ? "enabled" : "disabled") + " for this note";
  handle_refresh_tree_items();
}

}  // namespace mw::tui
