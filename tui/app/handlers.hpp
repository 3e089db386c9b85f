#pragma once

// The table `App::handle_tui_action` runs `TuiAction`s through: one handler
// per kind, generated from tui_actions.def.

#include <array>
#include <cstddef>
#include <optional>

#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"

namespace mw::tui {

class App;

inline constexpr std::size_t kTuiActionCount = 0
#define MW_TUI_ACTION(name, shape, route, handler) +1
#include "tui/context/tui_actions.def"
    ;

// Runs one action; true when the application must end. `key` is the key
// that produced it, none from the background queue.
using TuiHandler = bool (*)(App& app, const TuiAction& action, const std::optional<KeyInput>& key);

using TuiHandlerTable = std::array<TuiHandler, kTuiActionCount>;

[[nodiscard]] const TuiHandlerTable& tui_handlers();

}  // namespace mw::tui
