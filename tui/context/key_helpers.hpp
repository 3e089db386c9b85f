#pragma once

// Small pieces the dialog key maps share.

#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"
#include "tui/toolkit/list.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mw::tui::keys {

// An action carrying texts and numbers.
inline Action act(TuiActionKind kind, std::vector<std::string> texts, std::vector<std::int64_t> numbers = {}) {
  TuiAction action(kind);
  action.payload.texts = std::move(texts);
  action.payload.numbers = std::move(numbers);
  return action;
}

// The confirmation that runs `then` on "y" or Enter.
inline Action ask(std::string message, Action then) {
  TuiAction confirm(TuiActionKind::ShowConfirm);
  confirm.payload.texts = {std::move(message)};
  confirm.payload.action = BoxedAction(std::move(then));
  return confirm;
}

inline bool is_next(const KeyInput& key) { return key.is(U'j') || key.is(KeyKind::Down); }
inline bool is_previous(const KeyInput& key) { return key.is(U'k') || key.is(KeyKind::Up); }

// Next or previous on a list, when it has rows; true when the key moved.
inline bool move_in(ListState& list, std::size_t count, const KeyInput& key) {
  if (!is_next(key) && !is_previous(key)) return false;
  if (count == 0) return true;
  if (is_next(key)) list.select_next();
  else list.select_previous();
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

}  // namespace mw::tui::keys
