#pragma once

// The embedded terminal's panel: shown and hidden (the shell started at the
// first showing), focused, its position and size, and what is typed or
// pasted for the shell, written as far as the shell takes it. Used by the
// main loop's thread only.

#include <cstdint>
#include <span>
#include <string_view>

namespace mw::tui {

class App;

class TerminalPanelActions {
 public:
  explicit TerminalPanelActions(App& app) : app_(app) {}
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
  App& app_;
};

}  // namespace mw::tui
