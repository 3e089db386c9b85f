#pragma once

// Leaving the tree for the note of the active tab.

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/state/notebook_state.hpp"
#include "core/state/transition.hpp"

namespace mw::store::tabs {

// Makes the active tab's directory visible (directory::open_all), selects
// its note and sets the editor's idle normal mode; answers RefreshTree.
// Fails with get_editing's error (nothing changes), or with open_all's
// (the opens done stay; mode and selection unchanged).
[[nodiscard]] Result<NotebookTransition> focus_editor(NotebookState& state, CoreBackend& backend);

}  // namespace mw::store::tabs
