#pragma once

// The consumers of an open notebook's events, chosen by its input mode:
// the note tree's eight sub-states and the editor's normal and insert
// modes.

#include <optional>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/event/event.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store {

namespace note_tree {
// Every event while the inner state is the note tree, by its sub-state:
// the selection modes, the two action menus, a typed count, the g prefix,
// move mode and reorder mode. Errors of the operations it calls come back unchanged.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event);
}  // namespace note_tree

namespace editor {
// Every event in the editor's normal and insert modes; `inner` is a copy of
// the state's current mode. Never calls the back end. A pending state takes
// the keys of its own table; any other key drops it and is handled as in
// Idle.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, InnerState inner, Event event);
}  // namespace editor

namespace normal_mode::idle {
// The editor's Idle state, to which every pending state falls back.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, Event event);
// The cursor keys of Idle (h, j, k, l, the arrows, w, e, b, G, $, ^, 0).
[[nodiscard]] std::optional<NotebookTransition> handle_movement(Key key);
// The operator keys of Idle (c, d, g, y): the pending state with count 1.
[[nodiscard]] std::optional<NotebookTransition> handle_operator_mode(NotebookState& state, Key key);
}  // namespace normal_mode::idle

namespace inner_state {
// Hands `event` to the note tree's consumer or the editor's, by the mode.
[[nodiscard]] Result<NotebookTransition> consume(NotebookState& state, CoreBackend& backend, Event event);
}  // namespace inner_state

}  // namespace mw::store
