#pragma once

// The key-help lists of an open notebook: the rows that mean something in
// its current mode, with the typed counts written into them. Built anew on
// each call from the state alone.

#include <vector>

#include "core/event/keymap.hpp"
#include "core/state/inner_state.hpp"
#include "core/state/notebook_state.hpp"

namespace mw::store {

namespace inner_state {
// The groups of the note tree's sub-state, of insert mode, or of
// normal_mode::keymap in the editor's normal mode. The "Tab" row of the two
// selection modes is there only while a tab is open.
[[nodiscard]] std::vector<KeymapGroup> keymap(const NotebookState& state);
}  // namespace inner_state

namespace normal_mode {
// The groups of the editor's normal mode in `state`, its counts in decimal.
[[nodiscard]] std::vector<KeymapGroup> keymap(const NormalModeState& state);
}  // namespace normal_mode

}  // namespace mw::store
