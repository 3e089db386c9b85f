/*
 * Keeps the state told which notes are on show in auxiliary windows. The registry's open and close
 * signals maintain the set of open note windows, and a change of one of the state's three note ids
 * makes each of them look up its note again. follow takes up a note, let_go gives one up, and
 * shown_ records what is held in between.
 */
#include "desktop/app/note_windows.hpp"

#include <optional>

#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::shell {
namespace {

std::string note_of(const state::AppState& state, WindowNote source) {
  std::optional<std::string> id;
  switch (source) {
    case WindowNote::none:
      break;
    case WindowNote::selected:
      id = state.selected_note_id();
      break;
    case WindowNote::editingTags:
      id = state.editing_tags_for_note_id();
      break;
    case WindowNote::editingWorkspaces:
      id = state.editing_workspaces_for_note_id();
      break;
  }
  return id.value_or(std::string());
}

}  // namespace

NoteWindows::NoteWindows(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), windows_(windows) {
  connect(&windows_, &WindowRegistry::windowOpened, this, [this](const QString& id) {
    const AuxiliaryWindow* kind = find_auxiliary_window(id.toStdString());
    // Windows of an unknown kind or without a note source are not recorded, so follow_all does not
    // visit them.
    if (kind == nullptr || kind->note == WindowNote::none) return;
    open_.insert(id);
    follow(id);
  });
  connect(&windows_, &WindowRegistry::windowClosed, this, [this](const QString& id) {
    // Out of the open set first, so that a later follow_all cannot take the closed window up
    // again.
    open_.erase(id);
    let_go(id);
  });
  connect(&state_, &state::AppState::selectedNoteIdChanged, this, &NoteWindows::follow_all);
  connect(&state_, &state::AppState::editingTagsForNoteIdChanged, this, &NoteWindows::follow_all);
  connect(&state_, &state::AppState::editingWorkspacesForNoteIdChanged, this, &NoteWindows::follow_all);
}

std::string NoteWindows::note_shown_in(const QString& window_id) const {
  const auto found = shown_.find(window_id);
  return found == shown_.end() ? std::string() : found->second;
}

void NoteWindows::follow(const QString& window_id) {
  const AuxiliaryWindow* kind = find_auxiliary_window(window_id.toStdString());
  if (kind == nullptr) return;
  const std::string now = note_of(state_, kind->note);
  if (const auto found = shown_.find(window_id); found != shown_.end()) {
    // follow_all runs for a change in any of the three ids, of which this window reads one, so an
    // unchanged note is left alone.
    if (found->second == now) return;
    let_go(window_id);
  }
  // The old note has been let go by now, so a window whose source became empty ends with no entry
  // in shown_.
  if (now.empty()) return;
  shown_.emplace(window_id, now);
  state_.note_modal_opened(now);
}

void NoteWindows::follow_all() {
  for (const QString& id : open_) follow(id);
}

void NoteWindows::let_go(const QString& window_id) {
  const auto found = shown_.find(window_id);
  if (found == shown_.end()) return;
  // Copied, because erasing the entry destroys the string. The erase comes before the search, so
  // that the window does not count itself as another holder.
  const std::string note = found->second;
  shown_.erase(found);
  // Another window still showing the note keeps it held.
  for (const auto& held : shown_) {
    if (held.second == note) return;
  }
  state_.note_modal_closed(note);
}

}  // namespace mw::shell
