#include "core/state/notebook/tabs.hpp"

#include <utility>

#include "core/state/notebook/directory.hpp"

namespace mw::store::tabs {

Result<NotebookTransition> focus_editor(NotebookState& state, CoreBackend& backend) {
  auto tab = state.get_editing();
  if (!tab) return std::unexpected(std::move(tab.error()));
  Note note = (*tab)->note;
  auto opened = directory::open_all(state, note.directory_id, backend);
  if (!opened) return std::unexpected(std::move(opened.error()));
  state.inner = InnerState::idle();
  state.selected = std::move(note);
  return NotebookTransition::RefreshTree{};
}

}  // namespace mw::store::tabs
