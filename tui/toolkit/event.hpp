#pragma once

// What the terminal tells the program: key presses (with their modifiers
// and, where the terminal reports it, whether a key repeats or is let go),
// pasted text, focus changes, a new window size, and the request to end.
// Plain values; the key decoder makes them from bytes, the back end adds
// Resize and Terminate from signals.

#include "tui/toolkit/geometry.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace mw::tui {

enum class KeyCode : std::uint8_t {
  Char,  // `KeyEvent::character` holds it
  F,     // `KeyEvent::function` holds 1 to 12
  Backspace,
  Enter,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  PageUp,
  PageDown,
  Tab,
  BackTab,  // Shift+Tab; the event carries the shift flag too
  Delete,
  Insert,
  Esc,
  Null,
  Other,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;

  bool none() const { return !shift && !ctrl && !alt; }
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

enum class KeyEventKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
  KeyCode code = KeyCode::Null;
  // The typed character for `KeyCode::Char`, already shifted ("A", not "a",
  // with Shift); 0 otherwise.
  char32_t character = 0;
  // 1 to 12 for `KeyCode::F`; 0 otherwise.
  std::uint8_t function = 0;
  KeyModifiers modifiers;
  KeyEventKind kind = KeyEventKind::Press;

  static KeyEvent ch(char32_t c, KeyModifiers m = {}) { return {KeyCode::Char, c, 0, m}; }
  static KeyEvent key(KeyCode code, KeyModifiers m = {}) { return {code, 0, 0, m}; }
  static KeyEvent f(std::uint8_t n, KeyModifiers m = {}) { return {KeyCode::F, 0, n, m}; }

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

struct PasteEvent {
  std::string text;
  friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

struct FocusEvent {
  bool gained = false;
  friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

struct ResizeEvent {
  Size size;
  friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

// The process was asked to end (SIGTERM, SIGHUP): save and leave.
struct TerminateEvent {
  friend bool operator==(const TerminateEvent&, const TerminateEvent&) = default;
};

using Event = std::variant<KeyEvent, PasteEvent, FocusEvent, ResizeEvent, TerminateEvent>;

// A key as people write it: "Ctrl+Alt+x", "Shift+Up", "F5", "BackTab",
// "Space"; " (repeat)" or " (release)" follows when it is not a press.
[[nodiscard]] std::string key_name(const KeyEvent& key);

// One line naming an event: the key's name, "Paste (12 bytes)",
// "FocusGained", "FocusLost", "Resize 80x24", "Terminate". A paste's text
// is not shown: it may be a secret.
[[nodiscard]] std::string describe(const Event& event);

}  // namespace mw::tui
