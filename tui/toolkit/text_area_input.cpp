// The text area's key table (its contract is in text_area.hpp) and the
// conversion of a terminal key into the text area's input.

#include "tui/toolkit/text_area.hpp"

namespace mw::tui {

// Turns terminal key events into the text area's own input and applies each input to the text by a
// fixed key table. The conversion keeps the modifiers as they came; their meaning is settled in
// `input`, which picks one cursor move, edit, history or selection call per key. Its result
// reports a changed text, so moves, copying and ignored keys answer false. Moves and paging first
// pass through `select_while`, which settles the selection from Shift.
TextAreaInput to_text_area_input(const KeyEvent& key) {
  // The fields not named here keep their defaults: key Null, character 0, function 0. Only Char
  // and F fill in the last two, so inputs for other keys compare equal whenever their modifiers
  // match.
  TextAreaInput in{.ctrl = key.modifiers.ctrl, .alt = key.modifiers.alt, .shift = key.modifiers.shift};
  switch (key.code) {
    case KeyCode::Char:
      in.key = TextAreaKey::Char;
      in.character = key.character;
      break;
    case KeyCode::F:
      in.key = TextAreaKey::F;
      in.function = key.function;
      break;
    case KeyCode::Backspace:
      in.key = TextAreaKey::Backspace;
      break;
    case KeyCode::Enter:
      in.key = TextAreaKey::Enter;
      break;
    case KeyCode::Left:
      in.key = TextAreaKey::Left;
      break;
    case KeyCode::Right:
      in.key = TextAreaKey::Right;
      break;
    case KeyCode::Up:
      in.key = TextAreaKey::Up;
      break;
    case KeyCode::Down:
      in.key = TextAreaKey::Down;
      break;
    case KeyCode::Tab:
      in.key = TextAreaKey::Tab;
      break;
    case KeyCode::Delete:
      in.key = TextAreaKey::Delete;
      break;
    case KeyCode::Home:
      in.key = TextAreaKey::Home;
      break;
    case KeyCode::End:
      in.key = TextAreaKey::End;
      break;
    case KeyCode::PageUp:
      in.key = TextAreaKey::PageUp;
      break;
    case KeyCode::PageDown:
      in.key = TextAreaKey::PageDown;
      break;
    case KeyCode::Esc:
      in.key = TextAreaKey::Esc;
      break;
    // These join Null, which `input` ignores whatever the modifiers; a BackTab therefore never
    // inserts the four spaces of Tab.
    case KeyCode::BackTab:
    case KeyCode::Insert:
    case KeyCode::Null:
    case KeyCode::Other:
      in.key = TextAreaKey::Null;
      break;
  }
  return in;
}

// Must run before the cursor moves, since a new selection is anchored where the cursor stands. An
// existing anchor is left alone: Shift+Right twice from column 3 keeps the anchor at 3 with the
// cursor at 5, where restarting would select just the last character.
void TextArea::select_while(bool shift) {
  if (!shift) {
    cancel_selection();
  } else if (!anchor_) {
    start_selection();
  }
}

bool TextArea::input(const TextAreaInput& in) {
  // Each flag means that modifier without the other. With both held neither is set, so
  // Ctrl+Alt+Left moves by one character like plain Left.
  const bool ctrl = in.ctrl && !in.alt;
  const bool alt = in.alt && !in.ctrl;
  // Answers false because a move never edits, which lets each case return it directly.
  const auto move = [&](CursorMove m) {
    select_while(in.shift);
    move_cursor(m);
    return false;
  };
  const auto page = [&](bool down) {
    select_while(in.shift);
    move_by_page(down);
    return false;
  };
  switch (in.key) {
    case TextAreaKey::Char:
      break;
    case TextAreaKey::Enter:
      return insert_newline();
    case TextAreaKey::Tab:
      // Tests the raw flags, so Ctrl+Alt+Tab is ignored too.
      if (in.ctrl || in.alt) return false;
      return insert_str("    ");
    case TextAreaKey::Backspace:
      return alt ? delete_word() : delete_char();
    case TextAreaKey::Delete:
      return alt ? delete_next_word() : delete_next_char();
    case TextAreaKey::Left:
      return move(ctrl ? CursorMove::WordBack : CursorMove::Back);
    case TextAreaKey::Right:
      return move(ctrl ? CursorMove::WordForward : CursorMove::Forward);
    case TextAreaKey::Up:
      return move(CursorMove::Up);
    case TextAreaKey::Down:
      return move(CursorMove::Down);
    case TextAreaKey::Home:
      return move(ctrl ? CursorMove::Top : CursorMove::Head);
    case TextAreaKey::End:
      return move(ctrl ? CursorMove::Bottom : CursorMove::End);
    case TextAreaKey::PageUp:
      return page(false);
    case TextAreaKey::PageDown:
      return page(true);
    case TextAreaKey::Esc:
      cancel_selection();
      return false;
    case TextAreaKey::F:
    case TextAreaKey::Null:
      return false;
  }
  // A character.
  if (!in.ctrl && !in.alt) return insert_char(in.character);
  // Shift picks selecting, not the letter: Ctrl+Shift+F selects forward.
  const char32_t c = in.character >= U'A' && in.character <= U'Z' ? in.character - U'A' + U'a' : in.character;
  if (ctrl) {
    switch (c) {
      case U'h':
        return delete_char();
      case U'd':
        return delete_next_char();
      case U'b':
        return move(CursorMove::Back);
      case U'f':
        return move(CursorMove::Forward);
      case U'p':
        return move(CursorMove::Up);
      case U'n':
        return move(CursorMove::Down);
      case U'a':
        return move(CursorMove::Head);
      case U'e':
        return move(CursorMove::End);
      case U'v':
        return page(true);
      case U'm':
        return insert_newline();
      case U'k':
        return delete_line_by_end();
      case U'j':
        return delete_line_by_head();
      case U'w':
        return delete_word();
      case U'x':
        return cut();
      // `copy` changes the yank buffer and the selection but not the text, hence false.
      case U'c':
        copy();
        return false;
      case U'y':
        return paste();
      case U'u':
        return undo();
      case U'r':
        return redo();
      // An unlisted Ctrl letter is dropped, not typed as plain text.
      default:
        return false;
    }
  }
  if (alt) {
    switch (c) {
      case U'b':
        return move(CursorMove::WordBack);
      case U'f':
        return move(CursorMove::WordForward);
      case U'<':
        return move(CursorMove::Top);
      case U'>':
        return move(CursorMove::Bottom);
      case U'v':
        return page(false);
      case U'h':
        return delete_word();
      case U'd':
        return delete_next_word();
      default:
        return false;
    }
  }
  // Reached by a character with both Ctrl and Alt held, which neither table takes.
  return false;
}

}  // namespace mw::tui
