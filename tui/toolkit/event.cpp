/*
 * Turns events into short readable text. `describe` visits the variant and passes keys to
 * `key_name`, which joins the modifiers, the key and a repeat or release note; the other kinds are
 * worded on the spot. Nothing here keeps state.
 */
#include "tui/toolkit/event.hpp"

#include "core/text/utf8.hpp"

#include <string_view>

namespace mw::tui {
namespace {

// The views point at string literals, so they stay valid for the whole run. Without a default
// case, a compiler can warn about an enumerator that has no name here.
std::string_view code_name(KeyCode code) {
  switch (code) {
    case KeyCode::Char:
      return "Char";
    case KeyCode::F:
      return "F";
    case KeyCode::Backspace:
      return "Backspace";
    case KeyCode::Enter:
      return "Enter";
    case KeyCode::Left:
      return "Left";
    case KeyCode::Right:
      return "Right";
    case KeyCode::Up:
      return "Up";
    case KeyCode::Down:
      return "Down";
    case KeyCode::Home:
      return "Home";
    case KeyCode::End:
      return "End";
    case KeyCode::PageUp:
      return "PageUp";
    case KeyCode::PageDown:
      return "PageDown";
    case KeyCode::Tab:
      return "Tab";
    case KeyCode::BackTab:
      return "BackTab";
    case KeyCode::Delete:
      return "Delete";
    case KeyCode::Insert:
      return "Insert";
    case KeyCode::Esc:
      return "Esc";
    case KeyCode::Null:
      return "Null";
    case KeyCode::Other:
      return "Other";
  }
  return "Other";
}

}  // namespace

std::string key_name(const KeyEvent& key) {
  std::string name;
  if (key.modifiers.ctrl) name += "Ctrl+";
  if (key.modifiers.alt) name += "Alt+";
  // BackTab is Shift+Tab already.
  if (key.modifiers.shift && key.code != KeyCode::BackTab) name += "Shift+";
  switch (key.code) {
    case KeyCode::Char:
      // A bare blank would be invisible at the end of "Ctrl+".
      if (key.character == U' ') {
        name += "Space";
      } else {
        utf8::append(name, key.character);
      }
      break;
    case KeyCode::F:
      // `function` is an 8-bit integer that `to_string` promotes, so 5 gives "F5", not the
      // character with code 5.
      name += "F" + std::to_string(key.function);
      break;
    default:
      name += code_name(key.code);
  }
  if (key.kind == KeyEventKind::Repeat) name += " (repeat)";
  if (key.kind == KeyEventKind::Release) name += " (release)";
  return name;
}

std::string describe(const Event& event) {
  // One overload per alternative: a new kind of event in `Event` does not compile until it gets
  // its own.
  struct Describe {
    std::string operator()(const KeyEvent& k) const { return key_name(k); }
    std::string operator()(const PasteEvent& p) const { return "Paste (" + std::to_string(p.text.size()) + " bytes)"; }
    std::string operator()(const FocusEvent& f) const { return f.gained ? "FocusGained" : "FocusLost"; }
    std::string operator()(const ResizeEvent& r) const {
      return "Resize " + std::to_string(r.size.width) + "x" + std::to_string(r.size.height);
    }
    std::string operator()(const TerminateEvent&) const { return "Terminate"; }
  };
  return std::visit(Describe{}, event);
}

}  // namespace mw::tui
