#pragma once

// Small pieces the dialog key maps share.

#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/util/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mw::tui::keys {

// An action of a kind chosen at run time whose payload is one text (an id,
// a path).
inline Action with_text(TuiActionKind kind, std::string text) {
  return TuiAction(kind, payload::Text{std::move(text)});
}

// The confirmation that runs `then` on "y" or Enter.
inline Action ask(std::string message, Action then) {
  return make<TuiActionKind::ShowConfirm>(std::move(message), BoxedAction(std::move(then)));
}

// The prompt titled `lines` that sends `then` on Enter.
inline Action prompt(std::vector<std::string> lines, std::optional<std::string> initial, Action then) {
  return make<TuiActionKind::OpenPrompt>(std::move(lines), std::move(initial), BoxedAction(std::move(then)));
}

inline bool is_next(const KeyInput& key) { return key.is(U'j') || key.is(KeyKind::Down); }
inline bool is_previous(const KeyInput& key) { return key.is(U'k') || key.is(KeyKind::Up); }

// Next or previous on a list, when it has rows; true when the key moved.
inline bool move_in(ListState& list, std::size_t count, const KeyInput& key) {
  if (!is_next(key) && !is_previous(key)) return false;
  if (count == 0) return true;
  if (is_next(key))
    list.select_next();
  else
    list.select_previous();
  return true;
}

// The selected index, when it lies inside a list of `count` rows.
inline std::optional<std::size_t> selected_index(const ListState& list, std::size_t count) {
  if (list.selected && *list.selected < count) return list.selected;
  return std::nullopt;
}

// The selected row, when it lies inside `rows`.
template <class Row>
const Row* selected(const ListState& list, const std::vector<Row>& rows) {
  return list.selected && *list.selected < rows.size() ? &rows[*list.selected] : nullptr;
}

// One-line text edited by character positions; true when the key edited or
// moved. Home and End move only where `home_end` says so.
inline bool edit_line(std::string& text, std::size_t& cursor, const KeyInput& key, bool home_end) {
  const auto count = text::char_count(text);
  cursor = std::min(cursor, count);
  switch (key.kind) {
    case KeyKind::Char:
      text::insert_char_at(text, cursor, key.character);
      ++cursor;
      return true;
    case KeyKind::Backspace:
      cursor = text::remove_char_before(text, cursor);
      return true;
    case KeyKind::Delete:
      cursor = text::remove_char_at(text, cursor);
      return true;
    case KeyKind::Left:
      cursor = cursor == 0 ? 0 : cursor - 1;
      return true;
    case KeyKind::Right:
      cursor = std::min(cursor + 1, count);
      return true;
    case KeyKind::Home:
      if (!home_end) return false;
      cursor = 0;
      return true;
    case KeyKind::End:
      if (!home_end) return false;
      cursor = count;
      return true;
    default:
      return false;
  }
}

}  // namespace mw::tui::keys
