#pragma once

// The consumers of an open notebook's events, chosen by its input mode:
// the note tree's modes and the editor's. Neither is built yet: both answer
// Todo "not available yet" and change nothing.

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::state {

namespace note_tree {
// Every event while the inner state is the note tree.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event);
}  // namespace note_tree

namespace editor {
// Every event in the editor's normal and insert modes; `inner` is a copy of
// the state's current mode. Never calls the back end.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, InnerState inner, Event event);
}  // namespace editor

namespace inner_state {
// Hands `event` to the note tree's consumer or the editor's, by the mode.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event);
}  // namespace inner_state

}  // namespace mw::state
