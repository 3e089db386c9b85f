#pragma once

// Typing dictated text into the focused X11 window, as if the user typed
// it: synthetic key events through XTest, one grapheme at a time, and when
// typing fails, a paste of the text through the CLIPBOARD, whose earlier
// text is put back afterwards. Also the fixed key strokes of the spoken
// commands (backspaces, undo, redo).
//
// Text goes only to the window that had the focus when dictation started
// (`TargetWindow`): once another window holds the focus, injection stops
// and nothing is pasted, so dictated text never lands in an application the
// user switched to. Log lines carry counts and lengths, never the text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/dictation/x11_connection.hpp"
#include "core/error/error.hpp"

namespace mw::dictation {

enum class InjectionMethod : std::uint8_t { Accessibility = 0, Keyboard = 1, Clipboard = 2 };

// The window dictated text is meant for.
struct TargetWindow {
  X11WindowId id = 0;
};

// The window that has the focus now on the display named (empty: DISPLAY);
// none without a display or a focused window.
[[nodiscard]] std::optional<TargetWindow> note_target_window(std::string_view display_name = {});

class X11ClipboardOwner;

struct TextInjectorOptions {
  std::string display_name;  // empty: the one DISPLAY names
  // Off: text goes straight to the paste (for a window that takes no
  // synthetic key events).
  bool type_by_keyboard = true;
};

class TextInjector {
 public:
  explicit TextInjector(TextInjectorOptions options = {});
  ~TextInjector();
  TextInjector(const TextInjector&) = delete;
  TextInjector& operator=(const TextInjector&) = delete;

  // Tries the accessibility interface (never available here), the keyboard,
  // then the clipboard, and answers the method that delivered the text. A
  // focus change ends it without the clipboard. Without a target no focus
  // is checked.
  [[nodiscard]] Result<InjectionMethod> inject(std::string_view text, std::optional<TargetWindow> target);

  [[nodiscard]] Result<void> inject_via_keyboard(std::string_view text, std::uint64_t delay_ms,
                                                 std::optional<TargetWindow> target);
  [[nodiscard]] Result<void> inject_via_clipboard(std::string_view text, std::optional<TargetWindow> target);

  // At most 1,000 backspaces a call, 5 ms apart.
  [[nodiscard]] Result<void> delete_backwards(std::size_t count);
  [[nodiscard]] Result<void> undo();  // Ctrl+Z
  [[nodiscard]] Result<void> redo();  // Ctrl+Shift+Z

  // The desktop has no settings page that grants typing into windows.
  static void open_accessibility_settings() noexcept {}

  std::uint64_t keystroke_delay_ms = 5;

 private:
  [[nodiscard]] Result<void> type_text(std::string_view text, std::uint64_t delay_ms,
                                       std::optional<TargetWindow> target, bool& focus_lost);
  [[nodiscard]] Result<void> key_stroke(std::uint32_t keysym, std::uint32_t modifiers);

  TextInjectorOptions options_;
  // The clipboard's text saved by a paste until it is put back.
  std::optional<std::string> saved_clipboard_;
  // Created at the first paste; it keeps answering for the restored text.
  std::unique_ptr<X11ClipboardOwner> clipboard_owner_;
};

}  // namespace mw::dictation
