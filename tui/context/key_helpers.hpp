#pragma once

// Small pieces the dialog key maps share.

#include "core/text/utf8.hpp"
#include "tui/context/action.hpp"
#include "tui/context/key_input.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/util/text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The most characters a paste leaves in a one-line field: a path or a name
// fits many times over, and what is drawn and matched per key stays small.
inline constexpr std::size_t kPastedLineLimit = 4096;

// A paste's text for a multi-line field: tabs and line breaks as they are,
// other control characters (a stray escape sequence in the clipboard) left
// out, an ill-formed byte as U+FFFD.
inline std::string pasted_text(std::string_view pasted) {
  std::string out;
  out.reserve(pasted.size());
  for (const utf8::CodePoint c : utf8::code_points(pasted)) {
    if (!c.well_formed()) {
      utf8::append(out, U'\uFFFD');
    } else if (c.value == '\t' || c.value == '\n' || c.value == '\r' || (c.value >= 0x20 && c.value != 0x7f)) {
      out += pasted.substr(c.offset, c.size);
    }
  }
  return out;
}

// A paste's characters for a one-line field: line breaks, tabs and other
// control characters left out, an ill-formed byte too.
inline std::string pasted_line(std::string_view pasted) {
  std::string out;
  out.reserve(pasted.size());
  for (const utf8::CodePoint c : utf8::code_points(pasted)) {
    if (!c.well_formed() || c.value < 0x20 || c.value == 0x7f) continue;
    out += pasted.substr(c.offset, c.size);
  }
  return out;
}

// `line` (from pasted_line) put in `text` at `cursor` in one insertion, as
// much of it as keeps the text within `limit` characters; the cursor after
// it. Answers how many characters did not fit.
inline std::size_t paste_line(std::string& text, std::size_t& cursor, std::string_view line,
                              std::size_t limit = kPastedLineLimit) {
  const auto count = text::char_count(text);
  cursor = std::min(cursor, count);
  const std::string_view kept = utf8::first_characters(line, count < limit ? limit - count : 0);
  text.insert(utf8::first_characters(text, cursor).size(), kept);
  const auto kept_count = text::char_count(kept);
  cursor += kept_count;
  return text::char_count(line.substr(kept.size()));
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
