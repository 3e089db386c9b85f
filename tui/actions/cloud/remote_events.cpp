// Changes made on another device, as the realtime poller queues them: a
// note given its file here, a note's new name and text in the tree, tab and
// editor, a deleted note's file cleaned up and its traces removed from the
// screen, a deleted directory's notes pruned from the sync sets.

#include <algorithm>
#include <set>
#include <variant>

#include "core/notefiles/file_note.hpp"
#include "core/sync/remote_deletion.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

// Joins several lambdas into one visitor for std::visit, which calls the one that best fits the
// alternative held. The using declaration is needed because calls through several bases would
// otherwise be ambiguous.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The first note row with `note_id`; null without one.
TreeItem* note_row(std::vector<TreeItem>& items, std::string_view note_id) {
  // The pointer refers into `items` and is good only until rows are added or removed.
  for (auto& item : items) {
    if (const auto* note = item.note(); note && note->id == note_id) return &item;
  }
  return nullptr;
}

// Gives write access to the note inside a row, or null when the row is of another kind.
Note* note_of(TreeItem& item) {
  auto* kind = std::get_if<TreeItemKind::Note>(&item.kind);
  return kind ? &kind->note : nullptr;
}

// Where the active tab goes when tab `removed` of `count` (before the
// removal) goes.
std::optional<std::size_t> active_after_removal(std::optional<std::size_t> active, std::size_t removed,
                                                std::size_t count) {
  // The result is an index into the list after the removal. With 3 tabs and tab 2 active, removing
  // tab 0 gives 1, and removing tab 2 itself gives 1, the new last tab. With tab 1 active,
  // removing tab 1 gives 1 again, now the tab that followed it.
  if (!active) return active;
  const std::size_t remaining = count - 1;
  if (*active == removed) {
    // Must come before the subtraction below, since 0 - 1 on an unsigned count would wrap around.
    if (remaining == 0) return std::nullopt;
    return std::min(removed, remaining - 1);
  }
  if (removed < *active) return *active - 1;
  return active;
}

// Where the tree selection goes when row `removed` of `count` goes.
ListState selection_after_removal(ListState state, std::size_t removed, std::size_t count) {
  // `count` is the number of rows before the removal and must be at least 1. With 5 rows and row 4
  // selected, removing row 1 gives 3, and removing row 4 gives 3, the new last row. Removing a row
  // below the selection changes nothing.
  const std::size_t remaining = count - 1;
  if (remaining == 0 || !state.selected) {
    state.selected.reset();
    state.offset = 0;
    return state;
  }
  const std::size_t selected = *state.selected;
  if (selected == removed) {
    state.selected = removed < remaining ? removed : remaining - 1;
  } else if (removed < selected) {
    state.selected = selected - 1;
  }
  return state;
}

}  // namespace

// ---- a note without a file here -------------------------------------------

void CloudNotebookActions::materialize_synced_note(const std::string& note_id, const std::string& name,
                                                   const std::string& content) {
  // Without a notes directory there is no place for the file, so this is settled before the back
  // end is asked for.
  const auto notes_dir = path_utils::effective_notes_directory_path(context_.notes_directory, services_.paths.home,
                                                                    services_.paths.config_dir);
  if (!notes_dir) {
    Feedback::alert(context_, "Could not determine home directory");
    return;
  }
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  auto written = file_note::materialize_note(*backend, note_id, name, content, *notes_dir);
  if (!written) {
    Feedback::alert(context_, "Failed to materialize synced note '" + name + "': " + written.error().display());
    return;
  }
  feedback_.set_status("Synced note materialized: " + name + " \u2192 " + written->string());
  auto& notebook = context_.notebook;
  // The note has a file on this device now, so it no longer counts as cloud-only. This runs only
  // after the file was written; the earlier returns leave the set unchanged.
  notebook.cloud_only_ids.erase(note_id);
  // A failed read keeps the note's present entry in the set and is only logged, as the file itself
  // is already in place.
  if (auto synced = backend->get_note_sync({.note_id = note_id})) {
    if (*synced) {
      notebook.sync_disabled_ids.erase(note_id);
    } else {
      notebook.sync_disabled_ids.insert(note_id);
    }
  } else {
    feedback_.log("Failed to refresh local-only status after materialization: " + synced.error().display());
  }
}

// ---- a note renamed or edited elsewhere -------------------------------------

void CloudNotebookActions::update_note_from_remote(const std::string& note_id, const std::string& name,
                                                   const std::string& content) {
  auto& notebook = context_.notebook;
  auto state = store_.get_inner_mut();
  // The row takes the new name even when the editor holds unsaved changes; the check further down
  // protects the tab and the text, not the tree.
  if (TreeItem* row = note_row(notebook.items, note_id)) {
    Note* note = note_of(*row);
    note->name = name;
    // The loaded tree too, or the next rebuild of the rows brings the old
    // name back.
    if (state) {
      // Copied after the name was set, so the copy handed to the loaded tree carries the new name.
      Note renamed = *note;
      (void)(*state)->root.rename_note(renamed);
    }
  }
  const auto tab = std::ranges::find_if(notebook.tabs, [&](const store::Tab& t) { return t.note.id == note_id; });
  if (tab == notebook.tabs.end()) return;
  const auto editor = notebook.editors.find(note_id);
  // Unsaved text wins over the remote text. Returning here keeps the editor and the tab's name as
  // they are and leaves the decision to the user.
  if (editor != notebook.editors.end() && editor->second.dirty) {
    Feedback::alert(context_, "Note '" + name +
                                  "' was updated remotely but has local changes. Save or discard your changes first.");
    return;
  }
  // Only a note that already has an editor receives the new text. A tab without one just gets its
  // name changed below.
  if (editor != notebook.editors.end()) notebook.open_note(note_id, content, saves_.current_file_hash(note_id));
  tab->note.name = name;
  if (state) {
    // The store keeps its own list of tabs beside the notebook's, so the name has to be changed in
    // both.
    for (auto& stored : (*state)->tabs) {
      if (stored.note.id == note_id) stored.note.name = name;
    }
  }
}

// ---- a note deleted elsewhere -----------------------------------------------

void CloudNotebookActions::remove_note_from_remote(const std::string& note_id) {
  auto& notebook = context_.notebook;
  const auto editor = notebook.editors.find(note_id);
  // Read before anything is removed: the deletion handler needs to know of unsaved changes, and
  // the editor entry is erased near the end.
  const bool unsaved = editor != notebook.editors.end() && editor->second.dirty;
  std::optional<NoteOrigin> origin;
  // The row is the cheap source for the origin. Without a row the directory walk below is tried,
  // and if that fails too the handler is given an empty origin.
  if (const TreeItem* row = note_row(notebook.items, note_id)) origin = row->note()->origin;

  if (CoreBackend* backend = store_.backend()) {
    if (!origin) {
      if (auto found = find_note_in_directory_tree(*backend, note_id)) {
        if (*found) origin = (*found)->origin;
      } else {
        feedback_.log("Failed to resolve note origin for remote deletion " + note_id + ": " + found.error().display());
      }
    }
    // When no notes directory can be determined, the handler gets an empty path.
    const remote::DeletionPlace place{
        .notes_dir = path_utils::effective_notes_directory_path(context_.notes_directory, services_.paths.home,
                                                                services_.paths.config_dir)
                         .value_or(std::filesystem::path()),
        .paths = services_.paths};
    // Two outcomes are shown to the user, a saved conflict copy as an alert and a failure as a
    // status line. The generic lambda takes the remaining outcomes without a message.
    std::visit(Overloaded{
                   [&](const remote::ConflictCopySaved& saved) {
                     Feedback::alert(context_,
                                     "Note was deleted remotely but had local changes. A conflict copy was saved at: " +
                                         saved.path.string());
                   },
                   [&](const remote::Failed& failed) { feedback_.set_status(failed.message); },
                   [](const auto&) {},
               },
               remote::handle_remote_note_deletion(*backend, note_id, origin, unsaved, place));
  }

  // Whatever became of the file, the note leaves the screen.
  auto state = store_.get_inner_mut();
  const auto tab = std::ranges::find_if(notebook.tabs, [&](const store::Tab& t) { return t.note.id == note_id; });
  if (tab != notebook.tabs.end()) {
    // The index and the new active tab are worked out before the erase, because both the iterator
    // and the old tab count are lost with it.
    const auto index = static_cast<std::size_t>(tab - notebook.tabs.begin());
    const bool was_active = notebook.active_tab == index;
    notebook.active_tab = active_after_removal(notebook.active_tab, index, notebook.tabs.size());
    notebook.tabs.erase(tab);
    // Leaves for the tree only when the removed tab was the active one and no tab is left to take
    // its place.
    if (was_active && !notebook.active_tab) notebook.mode = NotebookModeKind::NoteTree;
    if (state) {
      auto& stored = (*state)->tabs;
      std::erase_if(stored, [&](const store::Tab& t) { return t.note.id == note_id; });
      (*state)->editing = notebook.active_tab;
      if (!notebook.active_tab) (*state)->return_to_selection_mode();
    }
  }
  notebook.editors.erase(note_id);

  // Searched again as an iterator, because the row's position is needed for the selection and for
  // the erase.
  const auto row = std::ranges::find_if(notebook.items, [&](const TreeItem& item) {
    const auto* note = item.note();
    return note && note->id == note_id;
  });
  if (row != notebook.items.end()) {
    // The loaded tree is updated first, since row->note() points into the row that is erased
    // below.
    if (state) (void)(*state)->root.remove_note(*row->note());
    const auto index = static_cast<std::size_t>(row - notebook.items.begin());
    notebook.tree_state = selection_after_removal(notebook.tree_state, index, notebook.items.size());
    notebook.items.erase(row);
  }
  // These run even when the note had no row or tab, so that neither sync set keeps an id of a
  // deleted note.
  notebook.cloud_only_ids.erase(note_id);
  notebook.sync_disabled_ids.erase(note_id);
}

// ---- a directory deleted elsewhere ------------------------------------------

void CloudNotebookActions::remove_directory_from_remote(std::string_view) {
  run_action_(TuiAction(TuiActionKind::RefreshTree));
  if (!store_.backend()) return;
  auto notes = collect_all_directory_notes(*store_.backend());
  // Without the full list nothing can be told to be gone, so both sets stay as they are.
  if (!notes) {
    feedback_.log("Failed to prune sync status caches after remote directory deletion: " + notes.error().display());
    return;
  }
  // An id counts as live when the back end lists it or a tree row shows it. If the back end lists
  // a, a row shows b and a set holds a, b and c, only c is dropped.
  std::set<std::string, std::less<>> live;
  for (const auto& note : *notes) live.insert(note.id);
  for (const auto& item : context_.notebook.items) {
    if (const auto* note = item.note()) live.insert(note->id);
  }
  auto& notebook = context_.notebook;
  std::erase_if(notebook.cloud_only_ids, [&](const std::string& id) { return !live.contains(id); });
  std::erase_if(notebook.sync_disabled_ids, [&](const std::string& id) { return !live.contains(id); });
}

}  // namespace mw::tui
