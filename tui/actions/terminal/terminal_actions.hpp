#pragma once

// The embedded terminal's panel: shown and hidden (the shell started at the
// first showing), focused, its position and size, and what is typed or
// pasted for the shell, written as far as the shell takes it. Used by the
// main loop's thread only.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "tui/app/services.hpp"
#include "tui/context/slices.hpp"

namespace mw::tui {

class App;
struct NotebookContext;
struct TerminalContext;

class TerminalPanelActions {
 public:
  // `panel` is this concern's own part of the Context; `notebook` for the
  // tree's mode, which follows the keyboard; `stdout_is_terminal` (empty:
  // isatty) tells whether a shell may start.
  TerminalPanelActions(TerminalContext& panel, NotebookContext& notebook, ModalState& modal,
                       const std::function<bool()>& stdout_is_terminal, StoreSetting store_setting,
                       PushSettings push_settings)
      : panel_(panel),
        notebook_(notebook),
        modal_(modal),
        stdout_is_terminal_(stdout_is_terminal),
        store_setting_(std::move(store_setting)),
        push_settings_(std::move(push_settings)) {}
  // The App's own, for the handler table.
  [[nodiscard]] static TerminalPanelActions& of(App& app);

  // Shows or hides the panel; the first showing starts the shell, and a
  // failed start leaves the panel hidden with the reason in an alert.
  // Stores `terminal_enabled` either way.
  void toggle_terminal();
  // Shows the panel if needed, then gives it the keyboard.
  void focus_terminal();
  // Gives the keyboard back to the note tree; the panel stays.
  void unfocus_terminal();
  // Queues `bytes` for the shell and writes what it takes now; dropped
  // without a shell.
  void terminal_input(std::span<const std::uint8_t> bytes);
  // A paste for the shell, marked as one when the shell asked for that.
  void terminal_paste(std::string_view pasted);
  void toggle_terminal_position();
  // By 5 cells, within 5 to 75.
  void increase_terminal_size();
  void decrease_terminal_size();
  // Writes what the shell has not taken yet, as far as it takes it now.
  void flush_terminal_input();
  // The settings store's value written (a failure only logged), then the
  // settings pushed when settings sync is on and a back end is open.
  void store_terminal_setting(std::string_view key, std::string_view value);

 private:
  TerminalContext& panel_;
  NotebookContext& notebook_;
  ModalState& modal_;
  const std::function<bool()>& stdout_is_terminal_;
  StoreSetting store_setting_;
  PushSettings push_settings_;
};

}  // namespace mw::tui
