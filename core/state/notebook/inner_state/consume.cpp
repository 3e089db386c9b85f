/*
 * A non-null note_tree() sends the event to the note tree with the back end; otherwise the editor
 * gets it.
 */
#include "core/state/notebook/inner_state/consume.hpp"

#include <utility>

namespace mw::store::inner_state {

Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event) {
  if (state.inner.note_tree() != nullptr) return note_tree::consume(state, backend, std::move(event));
  return editor::consume(state, state.inner, std::move(event));
}

}  // namespace mw::store::inner_state
