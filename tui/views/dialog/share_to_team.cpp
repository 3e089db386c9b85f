/*
 * Draws one of two steps, chosen by `workspace_step`: picking a team, or picking a workspace of
 * the selected team. The same flag selects the items, hints, title, empty message and list state,
 * so these must change together. Rows are built first because the frame's hints and height depend
 * on how many there are.
 */
#include "tui/views/dialog/share_to_team.hpp"

#include <algorithm>

#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::share_to_team {

ShownLists draw(Frame& frame, const ShareToTeamDialogContext& dialog) {
  using chrome::fg;
  using tui::theme::Slot;
  const bool workspaces = dialog.workspace_step;
  std::vector<ListItem> items;
  if (workspaces) {
    for (const WorkspaceEntry& w : dialog.workspaces) {
      items.emplace_back(Line(text::truncate_with_ellipsis(w.name, 46), fg(Slot::fg_primary)));
    }
  } else {
    for (const TeamEntry& t : dialog.teams) {
      items.emplace_back(Line(text::truncate_with_ellipsis(t.name, 46), fg(Slot::fg_primary)));
    }
  }
  // Taken once here, since hints, height and the empty branch need it, and `items` is moved away
  // by the last call.
  const bool any = !items.empty();
  std::vector<chrome::KeyHint> hints;
  if (any) hints = {{"j/k", "Navigate"}, {"Enter", workspaces ? "Share" : "Select"}};
  if (workspaces) hints.push_back({"Backspace", "Back"});
  hints.push_back({"Esc", "Cancel"});
  // The draw_frame title gains one blank on each side.
  const std::string title =
      workspaces
          ? "Select Workspace in " + text::truncate_with_ellipsis(dialog.selected_team_name.value_or("Team"), 20)
          : "Share \"" + text::truncate_with_ellipsis(dialog.note_name, 25) + "\" to Team";
  // With rows the height is 6 plus at most 8: 3 teams give 9, and 8 or more give 14. An empty step
  // takes 7.
  const Rect inner = chrome::draw_frame(
      frame, frame.area(),
      {.title = title,
       .width = 55,
       .height = static_cast<std::uint16_t>(any ? 6 + std::min<std::size_t>(items.size(), 8) : 7),
       .hints = chrome::key_hints(hints),
       .border_style = fg(Slot::text_tertiary)});
  if (!any) {
    const char* empty =
        workspaces ? "No shared workspaces. Create one in the team." : "No teams available. Create a team first.";
    // The null state keeps the message from showing as a selected row.
    rows::draw(frame, inner, {ListItem(Line(empty, fg(Slot::text_tertiary)))}, nullptr);
    return {};
  }
  return rows::draw_kept(frame, inner, std::move(items), workspaces ? dialog.workspaces_list : dialog.teams_list);
}

}  // namespace mw::tui::views::dialog::share_to_team
