/*
 * Draws two key-help overlays with separate data and layout. The side panel turns the groups it is
 * given into a flat list of headings and items, wraps each description first to learn its height,
 * then splits the panel into one row per entry and paints them. The editor's key map is fixed
 * text: a static table of rows is formatted into a Markdown-like grid of equal-width lines, which
 * a dialog frame then shows over a footer. Neither keeps state between frames, so both are built
 * again on each draw.
 */
#include "tui/views/dialog/keymap.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog {
namespace {

using chrome::fg;
using tui::theme::Slot;

// Shared by the cell split in the panel's draw and, as part of the 11 columns taken off there, by
// the description width; change both together.
constexpr std::uint16_t kKeyColumn = 10;

}  // namespace

// Keeps the panel against the right edge and never wider than the area: an area 120 wide at x 0
// gives x 74 and width 46, while one 30 wide is covered whole.
Rect keymap::panel_area(Rect area) {
  const auto width = std::min(area.width, kPanelWidth);
  return {static_cast<std::uint16_t>(area.x + area.width - width), area.y, width, area.height};
}

void keymap::draw(Frame& frame, Rect area, std::span<const KeymapGroup> groups) {
  const Rect panel = panel_area(area);
  // Whatever was drawn under the panel is wiped first, because the block and the short texts do
  // not write to every cell.
  frame.render_widget(Clear{}, panel);
  const Block block = Block()
                          .padding(Padding::symmetric(2, 1))
                          .style(chrome::on(Slot::fg_dim, Slot::bg_raised))
                          .title_top(Line(Span(" [?] Hide keymap ", fg(Slot::badge))).aligned(Alignment::Right));
  frame.render_widget(block, panel);
  const Rect inner = block.inner(panel);
  // Takes off the key column and one spare column, so 42 inner columns leave 31 for descriptions.
  // The check keeps the unsigned subtraction from wrapping round on a very narrow panel.
  const std::uint16_t width = inner.width >= 11 ? inner.width - 11 : 0;

  struct Entry {
    const KeymapGroup* group;
    const KeymapItem* item;  // none for the heading
    std::vector<std::string> lines;
  };
  // The two vectors grow in step, one height per entry, so that rows[i] below belongs to
  // entries[i]. The entries point into `groups`, which outlives them in this call.
  std::vector<Entry> entries;
  std::vector<Constraint> heights;
  for (const KeymapGroup& group : groups) {
    entries.push_back({&group, nullptr, {}});
    heights.push_back(Constraint::length(1));
    for (const KeymapItem& item : group.items) {
      auto lines = tui::text::wrap_text_words(item.description, width);
      // An empty description still gets one row, or its key would vanish; the upper bound makes
      // the narrowing to 16 bits lossless.
      heights.push_back(
          Constraint::length(static_cast<std::uint16_t>(std::clamp<std::size_t>(lines.size(), 1, 65535))));
      entries.push_back({&group, &item, std::move(lines)});
    }
  }
  const auto rows = split(inner, Direction::Vertical, heights);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // The split gives no height to entries that found no room.
    if (rows[i].height == 0) continue;
    if (!entry.item) {
      frame.render_widget(Paragraph(Text(Line(entry.group->title, chrome::on(Slot::fg_on_accent, Slot::accent)))),
                          rows[i]);
      continue;
    }
    const auto cells =
        split(rows[i], Direction::Horizontal, {Constraint::length(kKeyColumn), Constraint::length(width)});
    frame.render_widget(Paragraph(Text(Line("[" + entry.item->key + "]"))), cells[0]);
    std::vector<Line> lines(entry.lines.begin(), entry.lines.end());
    frame.render_widget(Paragraph(Text(std::move(lines))), cells[1]);
  }
}

namespace {

// The key lists are views of arrays that live as long as kEditorRows, because aggregate
// initialisation extends their lifetime. A row built by a constructor or returned from a function
// would be left with dangling keys.
struct TableRow {
  std::string_view section;  // a section row when set
  std::initializer_list<std::string_view> keys;
  std::string_view description;
};

const std::array<TableRow, 29> kEditorRows{{
    {"Markdown Formatting", {}, ""},
    {"", {"Ctrl+B"}, "Insert bold (**text**)"},
    {"", {"Ctrl+I"}, "Insert italic (*text*)"},
    {"", {"Ctrl+K"}, "Insert link ([text](url))"},
    {"", {"Ctrl+S"}, "Insert strikethrough (~~text~~)"},
    {"", {"Ctrl+L"}, "Toggle checkbox (- [ ] / - [x])"},
    {"Text Editing", {}, ""},
    {"", {"Backspace"}, "Delete one character before cursor"},
    {"", {"Ctrl+D", "Delete"}, "Delete one character next to cursor"},
    {"", {"Ctrl+M", "Enter"}, "Insert newline"},
    {"", {"Ctrl+J"}, "Delete from cursor until the head of line"},
    {"", {"Ctrl+W", "Alt+H", "Alt+Backspace"}, "Delete one word before cursor"},
    {"", {"Alt+D", "Alt+Delete"}, "Delete one word next to cursor"},
    {"", {"Ctrl+U"}, "Undo"},
    {"", {"Ctrl+R"}, "Redo"},
    {"", {"Ctrl+C", "Copy"}, "Copy selected text"},
    {"", {"Ctrl+X", "Cut"}, "Cut selected text"},
    {"", {"Ctrl+Y", "Paste"}, "Paste yanked text"},
    {"Navigation", {}, ""},
    {"", {"Ctrl+F", "→"}, "Move cursor forward by one character"},
    {"", {"←"}, "Move cursor backward by one character"},
    {"", {"Ctrl+P", "↑"}, "Move cursor up by one line"},
    {"", {"Ctrl+N", "↓"}, "Move cursor down by one line"},
    {"", {"Alt+F", "Ctrl+→"}, "Move cursor forward by word"},
    {"", {"Alt+B", "Ctrl+←"}, "Move cursor backward by word"},
    {"", {"Ctrl+E", "End"}, "Move cursor to the end of line"},
    {"", {"Ctrl+A", "Home"}, "Move cursor to the head of line"},
    {"", {"Ctrl+V", "PageDown"}, "Scroll down by page"},
    {"", {"Alt+V", "PageUp"}, "Scroll up by page"},
}};

// `text` with blanks after it up to `chars` characters.
std::string padded(std::string text, std::size_t chars) {
  // Counts characters, not bytes, so that a row with an arrow, three bytes in UTF-8, still lines
  // up. A longer text comes back uncut and would push the column's edge out.
  const std::size_t have = tui::text::char_count(text);
  if (have < chars) text.append(chars - have, ' ');
  return text;
}

// The widths add up to 2 + 46 + 2 + 43 + 1 = 94 characters, the same as the dashed rule in
// table_lines, 1 + 47 + 1 + 44 + 1. Changing a padding here means changing the dashes there.
std::string table_row(std::string mapping, std::string_view description) {
  return "| " + padded(std::move(mapping), 46) + "| " + padded(std::string(description), 43) + "|";
}

}  // namespace

std::vector<std::string> editor_keymap::table_lines() {
  std::vector<std::string> lines{"", table_row("Mappings", "Description"),
                                 "|" + std::string(47, '-') + "|" + std::string(44, '-') + "|"};
  for (const TableRow& row : kEditorRows) {
    std::string mapping;
    if (!row.section.empty()) mapping = "--- " + std::string(row.section) + " ---";
    // A section row has no keys and keeps just its dashes; a key row starts empty, so the comma
    // comes only between keys, as in "`Ctrl+D`, `Delete`".
    for (const std::string_view key : row.keys) {
      if (!mapping.empty()) mapping += ", ";
      mapping += "`" + std::string(key) + "`";
    }
    lines.push_back(table_row(std::move(mapping), row.description));
  }
  return lines;
}

void editor_keymap::draw(Frame& frame) {
  const Rect inner = chrome::draw_frame(frame, frame.area(), {.title = "Editor Keymap", .width = 100, .height = 40});
  const auto [body, footer] = chrome::body_and_footer(inner, 35);
  const auto table = table_lines();
  frame.render_widget(Paragraph(Text(std::vector<Line>(table.begin(), table.end()))).wrap({.trim = true}), body);
  chrome::draw_footer(frame, footer, "Press any key to close", Slot::text_tertiary);
}

}  // namespace mw::tui::views::dialog
