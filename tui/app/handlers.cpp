/*
 * Builds, on first use, one table of plain function pointers indexed by action kind; a handler's
 * result says whether the application ends, which here only Quit answers with true.
 */
#include "tui/app/handlers.hpp"

#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

// The enum value is the slot itself, so it must stay below kTuiActionCount.
constexpr std::size_t at(TuiActionKind kind) { return static_cast<std::size_t>(kind); }

// A handler of an action without a payload that never ends the application.
template <void (App::*Handler)()>
bool plain(App& app, const TuiAction&, const std::optional<KeyInput>&) {
  (app.*Handler)();
  return false;
}

TuiHandlerTable build() {
  // Value-initialized: a kind given no entry below holds a null pointer.
  TuiHandlerTable table{};

  // ---- the application ----
  table[at(TuiActionKind::Quit)] = [](App&, const TuiAction&, const std::optional<KeyInput>&) { return true; };

  // ---- the embedded terminal ----
  table[at(TuiActionKind::ToggleTerminal)] = plain<&App::handle_toggle_terminal>;
  table[at(TuiActionKind::FocusTerminal)] = plain<&App::handle_focus_terminal>;
  table[at(TuiActionKind::UnfocusTerminal)] = plain<&App::handle_unfocus_terminal>;
  // Needs its payload, which plain discards, hence a lambda; without captures it still converts to
  // TuiHandler.
  table[at(TuiActionKind::TerminalInput)] = [](App& app, const TuiAction& action, const std::optional<KeyInput>&) {
    app.handle_terminal_input(action.payload.bytes);
    return false;
  };
  table[at(TuiActionKind::ToggleTerminalPosition)] = plain<&App::handle_toggle_terminal_position>;
  table[at(TuiActionKind::IncreaseTerminalSize)] = plain<&App::handle_increase_terminal_size>;
  table[at(TuiActionKind::DecreaseTerminalSize)] = plain<&App::handle_decrease_terminal_size>;

  return table;
}

}  // namespace

const TuiHandlerTable& tui_handlers() {
  static const TuiHandlerTable table = build();
  return table;
}

}  // namespace mw::tui
