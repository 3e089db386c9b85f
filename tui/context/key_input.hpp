#pragma once

// One key press as the terminal UI's handlers see it, and its form for the
// toolkit's text area.

#include "tui/toolkit/event.hpp"
#include "tui/toolkit/text_area.hpp"

#include <cstdint>

namespace mw::tui {

// The key kinds, in their codes' order (0 character, 1 function key, ...,
// 14 Esc, 15 any other key): the text area's own, whose null key is the
// "any other key".
using KeyKind = TextAreaKey;

struct KeyInput {
  KeyKind kind = KeyKind::Null;
  std::uint8_t function_number = 0;  // Function only
  char32_t character = 0;            // Char only, already shifted
  bool control = false;
  bool alt = false;
  bool shift = false;

  [[nodiscard]] static KeyInput ch(char32_t c) { return {KeyKind::Char, 0, c}; }
  [[nodiscard]] static KeyInput ctrl(char32_t c) { return {KeyKind::Char, 0, c, true}; }
  [[nodiscard]] static KeyInput key(KeyKind kind) { return {kind}; }
  [[nodiscard]] static KeyInput function(std::uint8_t n) { return {KeyKind::F, n}; }

  // The key `c` without regard to the modifier flags.
  [[nodiscard]] bool is(char32_t c) const { return kind == KeyKind::Char && character == c; }
  [[nodiscard]] bool is(KeyKind k) const { return kind == k; }

  friend bool operator==(const KeyInput&, const KeyInput&) = default;
};

// From the toolkit's key event: Shift+Tab is Tab with the shift flag;
// Insert and the rest are the null key.
[[nodiscard]] KeyInput to_key_input(const KeyEvent& event);

namespace input {

// The same key for the text area.
[[nodiscard]] TextAreaInput key_to_textarea_input(const KeyInput& key);

}  // namespace input

}  // namespace mw::tui
