/*
 * Converts key presses from toolkit event to KeyInput to text area input; the structs order
 * character and function number differently, so each initialiser list follows its own struct.
 */
#include "tui/context/key_input.hpp"

namespace mw::tui {

KeyInput to_key_input(const KeyEvent& event) {
  const auto in = to_text_area_input(event);
  KeyInput key{in.key, in.function, in.character, in.ctrl, in.alt, in.shift};
  if (event.code == KeyCode::BackTab) {
    key.kind = KeyKind::Tab;
    key.shift = true;
  }
  return key;
}

namespace input {

TextAreaInput key_to_textarea_input(const KeyInput& key) {
  return {key.kind, key.character, key.function_number, key.control, key.alt, key.shift};
}

}  // namespace input

}  // namespace mw::tui
