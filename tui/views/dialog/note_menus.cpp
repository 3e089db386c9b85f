/*
 * Draws the two action menus as small framed lists. Both hand their labels and list state to one
 * shared helper, which paints the rows and returns the window in a ShownLists. The notebook is
 * read but never changed here, so a new scroll position takes effect only if the caller keeps that
 * answer.
 */
#include "tui/views/dialog/note_menus.hpp"

#include <span>
#include <string>
#include <vector>

#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog {
namespace {

constexpr std::uint16_t kMenuWidth = 28;

// The rows in the dialog's colours; the highlight symbol's column only
// while a row is selected.
ShownLists draw_rows(Frame& frame, Rect inner, std::span<const std::string_view> labels, const ListState& state) {
  std::vector<ListItem> rows;
  rows.reserve(labels.size());
  for (const std::string_view label : labels) rows.emplace_back(Line(std::string(label)));
  ShownLists shown;
  // An empty symbol gives its column back to the labels while nothing is selected.
  shown.keep(state, chrome::draw_select_list(frame, inner,
                                             {.items = std::move(rows), .symbol = state.selected ? " " : ""}, state));
  return shown;
}

}  // namespace

namespace note_actions {

// The labels and the cloud-only flag both come from the notebook and have to agree: the flag picks
// the title and drops the pin and sync hints, while the number of labels sets the height, so six
// labels make a dialog 10 rows high.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  const std::span<const std::string_view> labels = notebook.note_action_rows();
  const bool cloud_only = notebook.selected_note_cloud_only();
  std::vector<chrome::KeyHint> hints{{"j/k", "Navigate"}, {"Enter", "Select"}};
  if (!cloud_only) hints.insert(hints.end(), {{"p", "Pin"}, {"s", "Sync"}});
  hints.push_back({"Esc", "Close"});
  const Rect inner = chrome::draw_frame(frame, area,
                                        {.title_line = Line(cloud_only ? "Note Actions ☁" : "Note Actions"),
                                         .width = kMenuWidth,
                                         .height = static_cast<std::uint16_t>(labels.size() + 4),
                                         .hints = chrome::key_hints(hints),
                                         .title_alignment = Alignment::Left});
  return draw_rows(frame, inner, labels, notebook.note_actions_state);
}

}  // namespace note_actions

namespace directory_actions {

// The height is fixed at 10 and does not follow kDirectoryActions, so a longer list needs it
// raised or will scroll.
ShownLists draw(Frame& frame, Rect area, const NotebookContext& notebook) {
  const Rect inner = chrome::draw_frame(
      frame, area,
      {.title = "Directory Actions",
       .width = kMenuWidth,
       .height = 10,
       .hints = chrome::key_hints({{"j/k", "Navigate"}, {"Enter", "Select"}, {"Esc", "Close"}})});
  return draw_rows(frame, inner, kDirectoryActions, notebook.directory_actions_state);
}

}  // namespace directory_actions

}  // namespace mw::tui::views::dialog
