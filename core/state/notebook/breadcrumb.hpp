#pragma once

// The breadcrumbs of the open tabs: the names from the root directory down
// to each tab's note.

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"
#include "core/state/notebook_state.hpp"

namespace mw::store::breadcrumb {

// Recomputes every tab's breadcrumbs from the loaded tree, in tab order: the
// root's name, each directory on the way, the note's name. A note not in
// the tree has its directory opened first (directory::open_all); one still
// not found gets only its own name. The tree may end up opened further;
// the selection and the mode stay.
// Fails with open_all's error, or InvalidState "tab index out of bounds";
// the tabs before it keep their new breadcrumbs.
[[nodiscard]] Result<void> update_breadcrumbs(NotebookState& state, CoreBackend& backend);

}  // namespace mw::store::breadcrumb
