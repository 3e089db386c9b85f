/*
 * Draws either a team's shared workspaces or, when `detail` is set, the notes of the chosen one.
 * That flag decides the items, hints, title, empty message and which list state goes to the row
 * drawing, so both views share one path. The item count is settled before the frame is drawn,
 * because the frame's height and hints depend on it.
 */
#include "tui/views/dialog/shared_workspaces.hpp"

#include <algorithm>

#include "tui/theme/color.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::shared_workspaces {
namespace {

using chrome::fg;
using tui::theme::Slot;

// Builds a two-line item: an optional colour dot, an optional icon and the name, then the
// description. Being one item, both lines count as a single index for the selection.
ListItem workspace_item(const WorkspaceEntry& workspace) {
  Line first;
  if (workspace.color) {
    // The parse can fail; the dot is then still drawn, in the primary text colour.
    const auto color = color::hex_to_color(*workspace.color);
    first.spans.emplace_back("●", color ? tui::fg(*color) : fg(Slot::fg_primary));
    first.spans.emplace_back(" ");
  }
  if (workspace.icon) {
    first.spans.emplace_back(*workspace.icon);
    first.spans.emplace_back(" ");
  }
  first.spans.emplace_back(text::truncate_with_ellipsis(workspace.name, 36),
                           chrome::bold(Slot::fg_primary));
  // An empty description is treated like an absent one, so the second line always has text.
  const bool described = workspace.description && !workspace.description->empty();
  return Text({std::move(first),
               Line({Span("  "), described ? Span(text::truncate_with_ellipsis(*workspace.description, 45),
                                                  fg(Slot::text_tertiary))
                                           : Span("No description", fg(Slot::fg_secondary))})});
}

}  // namespace

ShownLists draw(Frame& frame, const SharedWorkspacesDialogContext& dialog) {
  const bool notes = dialog.detail;
  std::vector<ListItem> items;
  if (notes) {
    for (const NoteEntry& note : dialog.notes) {
      // An alias, when set, replaces the note's name.
      items.emplace_back(Line(text::truncate_with_ellipsis(note.alias ? *note.alias : note.name, 50), fg(Slot::fg_primary)));
    }
  } else {
    for (const WorkspaceEntry& workspace : dialog.workspaces) items.push_back(workspace_item(workspace));
  }
  const bool any = !items.empty();
  std::vector<chrome::KeyHint> hints;
  // Enter, 'a' and 'j/k' act on a row, so they are offered only when one exists. Back and New stay
  // available on an empty list.
  if (notes) {
    if (any) hints.push_back({"j/k", "Navigate"});
    hints.push_back({"Backspace", "Back"});
  } else {
    if (any) hints = {{"j/k", "Navigate"}, {"Enter", "View"}, {"a", "Add Note"}};
    hints.push_back({"n", "New"});
  }
  hints.push_back({"Esc", "Close"});
  const std::string title =
      notes ? "Notes in " + text::truncate_with_ellipsis(dialog.selected_workspace_name.value_or("Workspace"), 30)
            : "Shared Workspaces in " + text::truncate_with_ellipsis(dialog.team_name, 25);
  // One row per item, though a workspace takes two: the list scrolls.
  const Rect inner = chrome::draw_frame(
      frame, frame.area(),
      {.title = title,
       .width = 55,
       .height = static_cast<std::uint16_t>(any ? 6 + std::min<std::size_t>(items.size(), 10) : 7),
       .hints = chrome::key_hints(hints),
       .border_style = fg(Slot::text_tertiary)});
  if (!any) {
    const char* empty = notes ? "No notes in this workspace." : "No shared workspaces. Press 'n' to create one.";
    rows::draw(frame, inner, {ListItem(Line(empty, fg(Slot::text_tertiary)))}, nullptr);
    // The message row has no stored state behind it, so there is no window to report.
    return {};
  }
  return rows::draw_kept(frame, inner, std::move(items), notes ? dialog.notes_list : dialog.workspaces_list);
}

}  // namespace mw::tui::views::dialog::shared_workspaces
