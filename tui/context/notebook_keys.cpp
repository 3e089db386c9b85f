// The notebook screen's key map and its key-help group.

#include "tui/context/notebook.hpp"

namespace mw::tui {

Action NotebookContext::consume(const KeyInput&) { return Action::pass_through(); }

std::optional<std::vector<KeymapGroup>> NotebookContext::tui_keymap(const NotebookMode&) { return std::nullopt; }

}  // namespace mw::tui
