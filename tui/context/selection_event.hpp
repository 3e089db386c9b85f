#pragma once

#include <optional>

#include "core/event/event.hpp"
#include "tui/context/notebook.hpp"

namespace mw::tui {

// The store's event selecting the note or directory of the tree's selected
// row; none for any other row, or with none selected.
[[nodiscard]] std::optional<mw::Event> selection_event(const NotebookContext& notebook);

}  // namespace mw::tui
