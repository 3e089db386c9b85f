#include "tui/actions/labels.hpp"

#include <algorithm>

#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/context/selection_event.hpp"

namespace mw::tui::actions {

std::optional<std::string> current_note_id(const NotebookContext& notebook) {
  if (notebook.active_tab && *notebook.active_tab < notebook.tabs.size()) {
    return notebook.tabs[*notebook.active_tab].note.id;
  }
  const auto* row = notebook.selected_item();
  const auto* note = row ? row->note() : nullptr;
  return note ? std::optional<std::string>(note->id) : std::nullopt;
}

CoreBackend* backend_or_alert(store::Marblewick& store, ModalState& modal) {
  CoreBackend* backend = store.backend();
  if (!backend) Feedback::alert(modal, "No database connection");
  return backend;
}

namespace {

// Only the hosted back end has a cloud, and only it streams changes.
bool cloud_notebook_open(const store::Marblewick& store) {
  const CoreBackend* backend = store.backend();
  return backend != nullptr && backend->supports_realtime();
}

}  // namespace

std::optional<std::string> sync_refusal(const store::Marblewick& store) {
  if (cloud_notebook_open(store)) return std::nullopt;
  return "This program does not sync notes: the daemon syncs them while this program is closed (Settings > General > "
         "Auto-start Daemon), and so does the desktop app with Cloud Sync on.";
}

std::optional<std::string> settings_sync_refusal(const store::Marblewick& store) {
  if (cloud_notebook_open(store)) return std::nullopt;
  return "This program keeps its preferences on this machine: only the desktop app stores its settings in your "
         "account.";
}

namespace {

std::optional<NoteScope> scope_of_or_alert(store::Marblewick& store, ModalState& modal,
                                           std::optional<std::string> note_id) {
  CoreBackend* backend = backend_or_alert(store, modal);
  if (!backend) return std::nullopt;
  if (!note_id) {
    Feedback::alert(modal, "No note selected");
    return std::nullopt;
  }
  return NoteScope{*backend, std::move(*note_id)};
}

}  // namespace

std::optional<NoteScope> menu_note_scope_or_alert(store::Marblewick& store, ModalState& modal,
                                                  const NotebookContext& notebook) {
  const auto* row = notebook.selected_item();
  const auto* note = row ? row->note() : nullptr;
  return scope_of_or_alert(store, modal, note ? std::optional<std::string>(note->id) : std::nullopt);
}

std::optional<NoteScope> picker_note_scope_or_alert(store::Marblewick& store, ModalState& modal,
                                                    const NotebookContext& notebook) {
  return scope_of_or_alert(store, modal, notebook.picker_note_id ? notebook.picker_note_id : current_note_id(notebook));
}

void keep_selection_in_range(ListState& list, std::size_t remaining) {
  if (remaining == 0) {
    list.select(std::nullopt);
    return;
  }
  list.select(std::min(list.selected.value_or(0), remaining - 1));
}

PushSettings settings_push(App& app) {
  return [&app] {
    if (app.context.settings_sync_enabled && app.store.backend()) app.cloud().push_settings_to_cloud();
  };
}

void open_filter(ModalState& modal, NotebookContext& notebook, TreeFilter::Kind kind, std::vector<std::string> names) {
  const bool tags = kind == TreeFilter::Kind::Tag;
  std::ranges::stable_sort(names);
  const auto [first, last] = std::ranges::unique(names);
  names.erase(first, last);
  if (names.empty()) {
    Feedback::alert(modal, tags ? "No tags available" : "No workspaces available");
    return;
  }
  (tags ? notebook.filter_tags : notebook.filter_workspaces) = std::move(names);
  notebook.filter_state.select(0);
  notebook.mode = NotebookModeKind::Filter;
  notebook.tree_filter = TreeFilter{kind, ""};
}

void report_selected_row(NotebookContext& notebook, store::Marblewick& store, NotebookSteps& steps,
                         Feedback& feedback) {
  if (notebook.mode.kind != NotebookModeKind::NoteTree) return;
  auto event = selection_event(notebook);
  if (!event) return;
  if (auto answer = feedback.reported(store.dispatch(std::move(*event)))) steps.handle_transition(std::move(*answer));
}

void refresh_tree_rows(const store::Marblewick& store, NotebookContext& notebook) {
  if (const auto state = store.get_inner()) notebook.update_items((*state)->root);
}

}  // namespace mw::tui::actions
