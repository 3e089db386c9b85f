// The insert mode's markdown commands and the text-area steps beneath them
// and beneath the vim normal mode, and the yank buffer's way between
// editors and the system clipboard.

#include "tui/context/notebook.hpp"

#include "core/text/utf8.hpp"
#include "tui/util/text.hpp"
#include "tui/markdown/highlighter.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

namespace mw::tui {

namespace {

// Jumps take rows and columns of at most this.
// Rows and columns of any size: the text area clamps them to its text.
void jump(TextArea& area, std::size_t row, std::size_t column) { area.jump_to(row, column); }

using markdown::highlighter::saturating_add;

// The characters of `line` from `from` on, `count` of them at most.
std::string_view chars_of(std::string_view line, std::size_t from,
                          std::size_t count = std::numeric_limits<std::size_t>::max()) {
  const auto skipped = utf8::first_characters(line, from).size();
  return utf8::first_characters(line.substr(skipped), count);
}

bool is_white_space(std::int32_t c) { return c >= 0 && u_isUWhiteSpace(c) != 0; }

// The byte length of the white space `line` starts with.
std::size_t leading_white_space(std::string_view line) {
  for (const auto c : utf8::code_points(line)) {
    if (!is_white_space(c.value)) return c.offset;
  }
  return line.size();
}

// Takes the selection out (into the yank buffer) and answers its text; the
// cursor is left where the selection began.
std::optional<std::string> cut_selection(TextArea& area) {
  const auto range = area.selection_range();
  if (!range) return std::nullopt;
  const auto [start, end] = *range;
  auto text = textarea::get_selected_text(area, start, end);
  area.cancel_selection();
  jump(area, start.row, start.column);
  area.start_selection();
  jump(area, end.row, end.column);
  area.cut();
  return text;
}

}  // namespace

namespace textarea {

std::string get_selected_text(const TextArea& area, TextPosition start, TextPosition end) {
  const auto rows = area.line_count();
  if (start.row == end.row) {
    if (start.row >= rows || start.column >= end.column) return {};
    return std::string(chars_of(area.line(start.row), start.column, end.column - start.column));
  }
  std::string text;
  if (start.row < rows) text += chars_of(area.line(start.row), start.column);
  for (auto row = start.row + 1; row < end.row; ++row) {
    text += '\n';
    if (row < rows) text += area.line(row);
  }
  if (end.row < rows) {
    text += '\n';
    text += chars_of(area.line(end.row), 0, end.column);
  }
  return text;
}

void wrap_or_insert(EditorItem& editor, std::string_view prefix, std::string_view suffix) {
  auto& area = editor.textarea;
  if (const auto selected = cut_selection(area)) {
    area.insert_str(std::string(prefix) + *selected + std::string(suffix));
    return;
  }
  area.insert_str(std::string(prefix) + std::string(suffix));
  const auto back = text::char_count(suffix);
  const auto at = area.cursor();
  if (at.column >= back) {
    jump(area, at.row, at.column - back);
  } else {
    area.move_cursor(CursorMove::Head);
  }
}

void move_cursor_to_line_non_empty_start(EditorItem& editor) {
  auto& area = editor.textarea;
  area.move_cursor(CursorMove::Head);
  const auto line = area.line(area.cursor().row);
  if (line.empty() || !is_white_space(utf8::decode(line, 0).value)) return;
  const bool selecting = area.is_selecting();
  area.move_cursor(CursorMove::WordForward);
  if (!selecting) area.cancel_selection();
}

}  // namespace textarea

void NotebookContext::mark_modified() {
  mark_dirty();
  invalidate_highlights();
}

void NotebookContext::insert_bold() {
  if (auto* editor = try_get_editor_mut()) textarea::wrap_or_insert(*editor, "**", "**");
  mark_modified();
}

void NotebookContext::insert_italic() {
  if (auto* editor = try_get_editor_mut()) textarea::wrap_or_insert(*editor, "*", "*");
  mark_modified();
}

void NotebookContext::insert_strikethrough() {
  if (auto* editor = try_get_editor_mut()) textarea::wrap_or_insert(*editor, "~~", "~~");
  mark_modified();
}

void NotebookContext::insert_link() {
  auto* editor = try_get_editor_mut();
  if (!editor) return;
  auto& area = editor->textarea;
  if (const auto selected = cut_selection(area)) {
    area.insert_str("[" + *selected + "](url)");
    const auto at = area.cursor();
    if (at.column > 0) {
      jump(area, at.row, at.column - 1);
    } else {
      area.move_cursor(CursorMove::Head);
    }
  } else {
    area.insert_str("[](url)");
    const auto at = area.cursor();
    if (at.column > 5) {
      jump(area, at.row, at.column - 6);
    } else {
      area.move_cursor(CursorMove::Head);
    }
  }
  mark_modified();
}

void NotebookContext::toggle_checkbox() {
  auto* editor = try_get_editor_mut();
  if (!editor) return;
  const auto cursor = editor->textarea.cursor();
  if (cursor.row >= editor->textarea.line_count()) return;
  const auto line = editor->textarea.line(cursor.row);
  const auto indent_size = leading_white_space(line);
  const auto indent = line.substr(0, indent_size);
  const auto rest = line.substr(indent_size);
  std::string replaced(indent);
  std::size_t column = cursor.column;
  if (rest.starts_with("- [ ] ")) {
    replaced += "- [x] ";
    replaced += rest.substr(6);
  } else if (rest.starts_with("- [x] ")) {
    replaced += "- [ ] ";
    replaced += rest.substr(6);
  } else if (rest.starts_with("- ")) {
    replaced += "- [ ] ";
    replaced += rest.substr(2);
    column = saturating_add(column, 4);
  } else {
    replaced += "- [ ] ";
    replaced += rest;
    column = saturating_add(column, 6);
  }
  replace_current_line(*editor, cursor.row, replaced, column);
  mark_modified();
}

void NotebookContext::replace_current_line(EditorItem& editor, std::size_t row, std::string_view text,
                                           std::size_t column) {
  auto& area = editor.textarea;
  area.move_cursor(CursorMove::Head);
  area.move_cursor(CursorMove::End);
  area.start_selection();
  area.move_cursor(CursorMove::Head);
  area.cut();
  area.insert_str(text);
  jump(area, row, std::min(text::char_count(text), column));
}

void NotebookContext::update_yank() {
  const auto* editor = try_get_editor();
  if (!editor || editor->textarea.yank_text().empty()) return;
  std::string yanked(editor->textarea.yank_text());
  // An encrypted note's text stays inside the editor: the system clipboard
  // is readable by every program of the session and kept by its managers.
  const auto* note = focused_note();
  if (copy_to_clipboard && note && !note->is_encrypted) (void)copy_to_clipboard(yanked);
  yank_register = std::move(yanked);
}

void NotebookContext::apply_yank() {
  if (!yank_register) return;
  if (auto* editor = try_get_editor_mut()) editor->textarea.set_yank_text(*yank_register);
}

}  // namespace mw::tui
