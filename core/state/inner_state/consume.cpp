/*
 * Routes a notebook event by input mode: the note tree has its own consumer, while normal and
 * insert mode share the editor's.
 */
#include "core/state/inner_state/consume.hpp"

#include <utility>

namespace mw::state {

namespace note_tree {
Result<NotebookTransition> consume(NotebookState&, CoreBackend&, Event) {
  return std::unexpected(Error::todo("not available yet"));
}
}  // namespace note_tree

namespace editor {
Result<NotebookTransition> consume(NotebookState&, InnerState, Event) {
  return std::unexpected(Error::todo("not available yet"));
}
}  // namespace editor

namespace inner_state {
Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event) {
  if (state.inner.note_tree() != nullptr) return note_tree::consume(state, backend, std::move(event));
  // The mode is passed by value, so a consumer can overwrite state.inner and still read the mode
  // it started from.
  return editor::consume(state, state.inner, std::move(event));
}
}  // namespace inner_state

}  // namespace mw::state
