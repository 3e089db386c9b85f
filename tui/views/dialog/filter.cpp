/*
 * Draws the tag or workspace filter as a muted 40-column frame around a selectable list. One flag
 * picks the title, the names and the notice together. Without names the list is skipped and the
 * small notice dialog, which other callers can use too, takes its place. The chosen row and scroll
 * window belong to the notebook context, which is only read, so a changed window is returned.
 */
#include "tui/views/dialog/filter.hpp"

#include <algorithm>

#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::filter {
namespace {

using chrome::fg;
using tui::theme::Slot;

// Lines, titles and unstyled rows are all muted.
chrome::DialogFrame filter_frame(std::string_view title, std::uint16_t height, Line hints) {
  return {.title_line = Line(std::string(title)),
          .width = 40,
          .height = height,
          .hints = std::move(hints),
          .style = chrome::on(Slot::text_tertiary, Slot::bg_surface)};
}

}  // namespace

void draw_empty_dialog(Frame& frame, Rect area, std::string_view title, std::string_view message) {
  const Rect inner = chrome::draw_frame(frame, area, filter_frame(title, 5, chrome::key_hints({{"Esc", "Close"}})));
  // A very small screen can leave no row inside the frame. The text goes straight into the buffer,
  // so this has to be checked here.
  if (inner.height == 0) return;
  frame.buffer().set_stringn(inner.x, inner.y, message, inner.width, fg(Slot::fg_secondary));
}

ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook, bool tags) {
  const std::string_view title = tags ? "Filter by Tag" : "Filter by Workspace";
  const std::vector<std::string>& names = tags ? notebook.filter_tags : notebook.filter_workspaces;
  if (names.empty()) {
    draw_empty_dialog(frame, area, title, tags ? "No tags available" : "No workspaces available");
    return {};
  }
  // Up to 16 names add a row each: 3 names give a height of 7, 40 names give 20, and the rest is
  // reached by scrolling.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(names.size(), 16) + 4);
  const Rect inner = chrome::draw_frame(
      frame, area,
      filter_frame(title, height, chrome::key_hints({{"j/k", "Navigate"}, {"Enter", "Select"}, {"Esc", "Close"}})));
  std::vector<ListItem> rows;
  for (const std::string& name : names) rows.emplace_back(Line(text::truncate_with_ellipsis(name, 32)));
  ShownLists shown;
  shown.keep(notebook.filter_state,
             chrome::draw_select_list(frame, inner, {.items = std::move(rows)}, notebook.filter_state));
  return shown;
}

}  // namespace mw::tui::views::dialog::filter
