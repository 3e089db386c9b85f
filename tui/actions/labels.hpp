#pragma once

// What the tag, workspace, version and mirror handlers share: the note an
// action is about, the back end or the alert that there is none, the
// picker selection kept in range after rows go, the filter dialog and the
// settings push.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "tui/app/services.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/list.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {
class App;
}  // namespace mw::tui

namespace mw::tui::actions {

// The note of the active tab when one is active, else the note on the
// selected tree row; none for a directory or workspace row or no row.
[[nodiscard]] std::optional<std::string> current_note_id(const NotebookContext& notebook);

// The open back end; none after setting the alert "No database connection".
[[nodiscard]] CoreBackend* backend_or_alert(store::Marblewick& store, ModalState& modal);

// Why syncing has nothing to move here, said the same on the entry screen
// and in any notebook this program opens (a local, proxied or in-memory
// one has no cloud to sync with), with who does sync: none only on the
// cloud notebook.
[[nodiscard]] std::optional<std::string> sync_refusal(const store::Marblewick& store);
// The same for storing the preferences in the account.
[[nodiscard]] std::optional<std::string> settings_sync_refusal(const store::Marblewick& store);

// The back end and the note of a note-scoped action; none after the alert
// "No database connection" or "No note selected".
struct NoteScope {
  CoreBackend& backend;
  std::string note_id;
};

// The note menu's scope: the note on the selected tree row, which the menu
// was opened on, whatever the active tab holds.
[[nodiscard]] std::optional<NoteScope> menu_note_scope_or_alert(store::Marblewick& store, ModalState& modal,
                                                               const NotebookContext& notebook);

// A picker's scope: the note it was opened on, else the current note.
[[nodiscard]] std::optional<NoteScope> picker_note_scope_or_alert(store::Marblewick& store, ModalState& modal,
                                                                 const NotebookContext& notebook);

// The ids of `records`, for marking the rows a note holds.
template <class Record>
[[nodiscard]] std::set<std::string, std::less<>> ids_of(const std::vector<Record>& records) {
  std::set<std::string, std::less<>> ids;
  for (const auto& record : records) ids.insert(record.id);
  return ids;
}

// The answer of a list the user asked for; none after the alert
// "{failure}{error}".
template <class T>
[[nodiscard]] std::optional<T> or_alert(ModalState& modal, Result<T> answer, std::string_view failure) {
  if (answer) return std::move(*answer);
  Feedback::alert(modal, std::string(failure) + answer.error().display());
  return std::nullopt;
}

// After rows were removed and `remaining` are left: the old selection capped
// at the last row (row 0 when there was none); nothing selected and the list
// scrolled to its top when no row is left.
void keep_selection_in_range(ListState& list, std::size_t remaining);

// The App's push of the synced settings to the cloud, when settings sync
// is on and a back end is open, as the service a handler object is given.
[[nodiscard]] PushSettings settings_push(App& app);

// The filter dialog over `names`, sorted by their bytes and each once, its
// first row selected and the filter of `kind` set with no name yet; the
// alert "No tags available" or "No workspaces available" when there are
// none.
void open_filter(ModalState& modal, NotebookContext& notebook, TreeFilter::Kind kind, std::vector<std::string> names);

// The store acts on the note or directory it was last told of. After the
// rows were replaced under the tree selection (a workspace's view entered
// or left) it is told of the row now selected, so Enter and the menus act
// on the row shown; nothing when that row is neither or a menu is open.
void report_selected_row(NotebookContext& notebook, store::Marblewick& store, NotebookSteps& steps,
                         Feedback& feedback);

// The tree's rows rebuilt from the store's tree, without the back end.
void refresh_tree_rows(const store::Marblewick& store, NotebookContext& notebook);

}  // namespace mw::tui::actions
