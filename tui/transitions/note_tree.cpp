// The note tree's follow-up: the flattened rows brought in line with the
// store's tree, the highlighted row moved, notes opened in their editor and
// the interactive move finished.

#include "tui/app/services.hpp"
#include "tui/context/selection_event.hpp"
#include "tui/transitions/follow_up.hpp"
#include "tui/util/log_result.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace mw::tui {

namespace transition {

// Turns the reported result into a plain pointer, so callers need a single null test. The state
// belongs to the store, and the functions here ask for it again after a dispatch rather than hold
// on to it.
const store::NotebookState* notebook_state_or_report(App& app) {
  const auto inner = app.reported(app.store.get_inner());
  return inner ? *inner : nullptr;
}

bool rebuild_rows(App& app) {
  const auto* state = notebook_state_or_report(app);
  if (!state) return false;
  app.context.notebook.update_items(state->root);
  return true;
}

void rebuild_and_copy_tabs(App& app) {
  if (!rebuild_rows(app)) return;
  // The dereference relies on the rebuild above having just obtained the same state; without that
  // early return a failed result would be dereferenced.
  app.context.notebook.tabs = (*app.store.get_inner())->tabs;
}

void rebuild_and_select_stored_selection(App& app, bool copy_tabs) {
  const auto* state = notebook_state_or_report(app);
  if (!state) return;
  // The id is read before the rows are touched, so a store without a selection leaves both the
  // rows and the highlight alone.
  const auto id = app.reported(state->get_selected_id());
  if (!id) return;
  auto& notebook = app.context.notebook;
  notebook.update_items(state->root);
  // Must follow update_items, since the id has to be looked up among the new rows.
  notebook.select_item(*id);
  if (copy_tabs) notebook.tabs = state->tabs;
}

}  // namespace transition

namespace {

using store::NoteTreeTransition;
using transition::Overloaded;

// Makes the first row with `id` the selected one; nothing when none has it.
void search_and_select(NotebookContext& notebook, std::string_view id) { notebook.select_item(id); }

// Moves the selection with `select`, then tells the store which note or
// directory it now rests on. Its answer needs nothing further.
template <class Select>
void select_and_dispatch(App& app, Select select) {
  // The selection changes first because the event is derived from the row it lands on. When that
  // row yields no event, nothing is dispatched and only the highlight has moved.
  select(app.context.notebook);
  if (auto event = selection_event(app.context.notebook)) (void)app.reported(app.store.dispatch(std::move(*event)));
}

// The store's refresh of `directory_id`'s notes, followed up in place,
// then the rows rebuilt with `id`'s row selected.
void refresh_then_select(App& app, const std::string& directory_id, const std::string& id) {
  // A failed dispatch is reported and ends the follow-up here, with rows and selection unchanged.
  auto refreshed = app.reported(app.store.dispatch(mw::Event(NotebookEvent::OpenDirectory{directory_id})));
  if (!refreshed) return;
  // This re-enters the general handler, which may rebuild the rows and move the highlight itself.
  // The new item is therefore selected last, after a further rebuild.
  app.handle_transition(std::move(*refreshed));
  if (!transition::rebuild_rows(app)) return;
  search_and_select(app.context.notebook, id);
}

// Decryption comes before any change to the notebook, so a locked vault or a failed decryption
// shows an alert and leaves the editors and tabs as they were.
void open_note(App& app, NoteTreeTransition::NoteOpened& opened) {
  auto& context = app.context;
  std::string content = std::move(opened.content);
  if (opened.note.is_encrypted) {
    auto plain = context.decrypt_content(content);
    if (!plain) {
      Feedback::alert(context, plain.error().kind() == ErrorKind::VaultLocked
                                   ? "This note is encrypted. Unlock the vault in Settings > Security."
                                   : "Decryption failed: " + plain.error().display());
      return;
    }
    content = std::move(*plain);
  }
  context.notebook.open_note(opened.note.id, content, std::move(opened.file_hash));
  // The tabs are copied from the store's state as it stands after the note was opened; if that
  // state cannot be had, the old tabs stay.
  if (const auto* state = transition::notebook_state_or_report(app)) context.notebook.tabs = state->tabs;
  context.notebook.apply_yank();
}

// A removal kept what other programs had saved into the files it removed:
// the user is told where, as a save tells of its copies.
void say_kept_copies(App& app, const std::vector<std::string>& copies) {
  if (copies.empty()) return;
  std::string told = "Another program saved into the removed note's file; its text is kept in";
  for (const std::string& copy : copies) told += " " + copy;
  // Logged before the alert, because the alert takes the string over by move.
  app.log(told);
  Feedback::alert(app.context, std::move(told));
}

// ExpandWidth and ShrinkWidth: counts past 16 bits change nothing; the tree
// keeps 11 columns at least.
void widen(std::uint16_t& width, std::uint64_t by) {
  if (by > std::numeric_limits<std::uint16_t>::max()) return;
  // The sum is formed in 64 bits, so it cannot wrap before being capped: width 65530 widened by 10
  // gives 65535, not 4.
  width = static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t{width} + by, 65535));
}

void narrow(std::uint16_t& width, std::uint64_t by) {
  if (by > std::numeric_limits<std::uint16_t>::max()) return;
  // Comparing first keeps the subtraction from going below zero. From width 30, a count of 5 gives
  // 25, while a count of 40 gives 0, which the next line lifts to 11.
  width = by >= width ? 0 : static_cast<std::uint16_t>(width - by);
  if (width < 12) width = 11;
}

}  // namespace

// The transition is taken by value so that opening a note can move the text and file hash out of
// it. The other cases only read theirs.
void App::handle_note_tree_transition(store::NoteTreeTransition transition) {
  auto& notebook = context.notebook;
  std::visit(
      Overloaded{
          [&](const NoteTreeTransition::DirectoryOpened& opened) {
            log("Opening directory " + opened.directory_id);
            transition::rebuild_rows(*this);
          },
          [&](const NoteTreeTransition::DirectoryClosed& closed) {
            log("Closing directory " + closed.directory_id);
            // Selecting after the rebuild puts the highlight on the closed directory's own row,
            // even if it was on something inside it.
            if (transition::rebuild_rows(*this)) search_and_select(notebook, closed.directory_id);
          },
          [&](const NoteTreeTransition::NoteRenamed&) { transition::rebuild_and_copy_tabs(*this); },
          [&](const NoteTreeTransition::NoteAliasSet&) { transition::rebuild_and_copy_tabs(*this); },
          [&](const NoteTreeTransition::DirectoryRenamed&) { transition::rebuild_and_copy_tabs(*this); },
          [&](const NoteTreeTransition::NoteRemoved& removed) {
            // The highlight goes to the parent while the old rows still stand, so the rebuild does
            // not start with the removed note selected.
            notebook.select_item(removed.parent.id);
            transition::rebuild_rows(*this);
            say_kept_copies(*this, removed.kept_copies);
          },
          [&](const NoteTreeTransition::DirectoryRemoved& removed) {
            notebook.select_item(removed.parent.id);
            transition::rebuild_rows(*this);
            say_kept_copies(*this, removed.kept_copies);
          },
          [&](const NoteTreeTransition::NoteAdded& added) {
            refresh_then_select(*this, added.note.directory_id, added.note.id);
          },
          [&](const NoteTreeTransition::DirectoryAdded& added) {
            // The parent is the directory to refresh, as the new one appears among its children;
            // the new directory's own row is then selected.
            refresh_then_select(*this, added.directory.parent_id, added.directory.id);
          },
          [&](const NoteTreeTransition::NoteActionsShown&) { notebook.note_actions_state.select(0); },
          [&](const NoteTreeTransition::DirectoryActionsShown&) { notebook.directory_actions_state.select(0); },
          [&](const NoteTreeTransition::MoveMode& move) { handle_move_mode_transition(move.step); },
          [&](const NoteTreeTransition::ReorderMode& reorder) { handle_reorder_mode_transition(reorder.code); },
          [&](NoteTreeTransition::NoteOpened& opened) { open_note(*this, opened); },
          [&](const NoteTreeTransition::SelectNext& next) {
            select_and_dispatch(*this, [&](NotebookContext& n) { n.select_next(static_cast<std::size_t>(next.count)); });
          },
          [&](const NoteTreeTransition::SelectPrevious& previous) {
            select_and_dispatch(*this,
                                [&](NotebookContext& n) { n.select_prev(static_cast<std::size_t>(previous.count)); });
          },
          [&](const NoteTreeTransition::SelectFirst&) {
            select_and_dispatch(*this, [](NotebookContext& n) { n.select_first_selectable(); });
          },
          [&](const NoteTreeTransition::SelectLast&) {
            select_and_dispatch(*this, [](NotebookContext& n) { n.select_last_selectable(); });
          },
          [&](const NoteTreeTransition::NextDirectory&) {
            select_and_dispatch(*this, [](NotebookContext& n) { n.select_next_directory(); });
          },
          [&](const NoteTreeTransition::PreviousDirectory&) {
            select_and_dispatch(*this, [](NotebookContext& n) { n.select_previous_directory(); });
          },
          [&](const NoteTreeTransition::ExpandWidth& expand) { widen(notebook.tree_width, expand.count); },
          [&](const NoteTreeTransition::ShrinkWidth& shrink) { narrow(notebook.tree_width, shrink.count); },
          [](const NoteTreeTransition::GatewayEntered&) {},
      },
      transition.value);
}

// While a target is being picked, the highlight moves without a dispatch, unlike the ordinary
// selection moves. The store's selected item thus stays the one being moved, and the highlight
// alone marks the target.
void App::handle_move_mode_transition(store::MoveStep step) {
  auto& notebook = context.notebook;
  switch (step) {
    case store::MoveStep::Next:
      notebook.select_next(1);
      return;
    case store::MoveStep::Previous:
      notebook.select_prev(1);
      return;
    case store::MoveStep::Last:
      notebook.select_last_selectable();
      return;
    case store::MoveStep::Moved:
      transition::rebuild_and_select_stored_selection(*this, true);
      return;
    case store::MoveStep::Cancelled:
      // Puts the highlight back on the item the store still has selected. Nothing has moved, so
      // the tabs are not copied.
      transition::rebuild_and_select_stored_selection(*this, false);
      return;
    case store::MoveStep::Confirm:
      break;
    default:
      // Any other step gets fresh rows, and with them the mark that confirming looks for, then the
      // highlight goes one row up.
      if (transition::rebuild_rows(*this)) notebook.select_prev(1);
      return;
  }
  // The row being moved carries the mark the rows were built with.
  const auto moved = std::ranges::find_if(notebook.items, &TreeItem::selected);
  if (moved == notebook.items.end()) {
    (void)log_none(std::optional<bool>(), "No target selected");
    return;
  }
  // Two rows matter here: the marked one is the item to move, the highlighted one is its
  // destination.
  const auto* target = notebook.selected_item();
  if (!target) {
    Feedback::alert(context, "Select a directory to move into");
    return;
  }
  const bool moving_directory = moved->directory() != nullptr;
  if (const auto* directory = target->directory()) {
    // The event names only the destination; which item moves is left to the store. The marked row
    // merely decides between the directory and the note event.
    auto event = moving_directory ? mw::Event(NotebookEvent::MoveDirectory{directory->id})
                                  : mw::Event(NotebookEvent::MoveNote{directory->id});
    // The answer goes through the general handler, so a Moved step comes back into this method and
    // rebuilds the rows. A failure is reported and the rows stay.
    if (auto answer = reported(store.dispatch(std::move(event)))) handle_transition(std::move(*answer));
    return;
  }
  // Reached when the highlighted row is not a directory. Nothing is dispatched, so another target
  // can still be picked. Moving a directory gives "Error - Cannot move directory to note".
  const std::string message =
      std::string("Error - Cannot move ") + (moving_directory ? "directory" : "note") + " to note";
  log(message);
  Feedback::alert(context, message);
}

// Entering changes no order, so the rows stay. Every other code rebuilds them and highlights the
// store's selected item, which keeps the highlight on an item that has changed place.
void App::handle_reorder_mode_transition(store::ReorderCode code) {
  if (code == store::ReorderCode::Entered) {
    log("Entered reorder mode");
    return;
  }
  transition::rebuild_and_select_stored_selection(*this, false);
}

}  // namespace mw::tui
