/*
 * Draws the user's teams, with a section of pending invitations above them when there are any.
 * Sizes come first: draw counts the rows of both sections, makes the frame that high, then splits
 * the inside by the same counts. Each list has its own state in the context and both windows come
 * back in one result. `invitations_focused` decides which list gets the strong highlight and which
 * keys are hinted.
 */
#include "tui/views/dialog/teams.hpp"

#include <algorithm>

#include "tui/toolkit/layout.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::teams {
namespace {

using chrome::bold;
using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;

constexpr Slot muted = Slot::text_tertiary;

// Invitations and their team names are separate vectors matched by index. The names may be fewer,
// so a missing one gets a fallback instead of a read past the end.
std::string_view team_name(const std::vector<std::string>& names, std::size_t i) {
  return i < names.size() ? std::string_view(names[i]) : std::string_view("Unknown Team");
}

std::vector<ListItem> invitation_items(const TeamsDialogContext& dialog) {
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < dialog.invitations.size(); ++i) {
    items.emplace_back(Text({Line(text::truncate_with_ellipsis(team_name(dialog.invitation_team_names, i), 44),
                                  bold(Slot::fg_primary)),
                             Line({Span("  Role: ", fg(Slot::fg_secondary)),
                                   Span(std::string(role_name(dialog.invitations[i].role)), fg(muted))})}));
  }
  return items;
}

std::vector<ListItem> team_items(const TeamsDialogContext& dialog) {
  std::vector<ListItem> items;
  for (const TeamEntry& team : dialog.teams) {
    // An unknown current user owns nothing here; the team's own role text, if present, is then
    // shown.
    const bool owned = dialog.current_user_id && *dialog.current_user_id == team.owner_id;
    const std::string role = owned ? " (Owner)" : team.role ? " (" + *team.role + ")" : "";
    // The role suffix is added before the cut, so it counts towards the limit of 46.
    const std::string name = text::truncate_with_ellipsis(team.name + role, 46);
    // A description that is present but empty gets the same fallback text as a missing one.
    const bool described = team.description && !team.description->empty();
    items.emplace_back(Text({Line(name, bold(Slot::fg_primary)),
                             Line({Span("  "), described ? Span(text::truncate_with_ellipsis(*team.description, 50), fg(muted))
                                                         : Span("No description", fg(Slot::fg_secondary))})}));
  }
  return items;
}

Line hint_line(const TeamsDialogContext& dialog) {
  std::vector<KeyHint> hints{{"j/k", "Navigate"}};
  // Tab is offered only when the other list has something to switch to, and Accept and Decline
  // only when there is an invitation to answer.
  if (!dialog.invitations_focused) {
    hints.push_back({"n", "New"});
    if (!dialog.teams.empty()) hints.push_back({"Enter", "Details"});
    if (!dialog.invitations.empty()) hints.push_back({"Tab", "Invites"});
  } else {
    if (!dialog.invitations.empty()) hints.insert(hints.end(), {{"a", "Accept"}, {"d", "Decline"}});
    if (!dialog.teams.empty()) hints.push_back({"Tab", "Teams"});
  }
  hints.push_back({"Esc", "Close"});
  return chrome::key_hints(hints);
}

// A header row over the rest of `area`.
std::pair<Rect, Rect> headed(Frame& frame, Rect area, std::string_view header) {
  // The header takes one row and the list gets whatever is left, which may be nothing. Callers use
  // only the second rectangle.
  const auto parts = split(area, Direction::Vertical, {Constraint::length(1), Constraint::min(0)});
  // Writing stops at the header row's width, so a narrow area cannot spill into its neighbour.
  frame.buffer().set_stringn(parts[0].x, parts[0].y, header, parts[0].width, bold(Slot::fg_secondary));
  return {parts[0], parts[1]};
}

}  // namespace

std::string_view role_name(std::uint8_t role) {
  switch (role) {
    case 0: return "Owner";
    case 1: return "Admin";
    default: return "Member";
  }
}

ShownLists draw(Frame& frame, const TeamsDialogContext& dialog) {
  // At most 3 invitations are visible at once. The full list is still passed on for drawing, so
  // the rest are reached by scrolling.
  const std::size_t shown_invitations = std::min<std::size_t>(dialog.invitations.size(), 3);
  // Teams take two rows each, up to 10 rows or 5 teams. The empty case keeps 2 rows for its
  // message.
  const std::size_t team_rows = dialog.teams.empty() ? 2 : std::min<std::size_t>(2 * dialog.teams.size(), 10);
  // The 2 extra rows are the two section headers, which appear only when there are invitations.
  // With 5 invitations and 2 teams this gives 2 * 3 + 2 = 8 and 4 team rows, so the frame is 18
  // high.
  const std::size_t invitation_rows = dialog.invitations.empty() ? 0 : 2 * shown_invitations + 2;
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "My Teams",
                                         .width = 60,
                                         .height = static_cast<std::uint16_t>(6 + team_rows + invitation_rows),
                                         .hints = hint_line(dialog),
                                         .border_style = fg(muted)});
  const Style quiet = fg(Slot::fg_secondary);
  const Style strong = rows::strong_highlight();
  Rect teams_area = inner;
  ShownLists shown;
  if (!dialog.invitations.empty()) {
    // The first section holds its header and the visible invitations, 7 rows for three of them.
    // The second takes the remainder, including the "Teams" header.
    const auto sections = split(inner, Direction::Vertical,
                                {Constraint::length(static_cast<std::uint16_t>(2 * shown_invitations + 1)),
                                 Constraint::min(2)});
    const Rect invitation_list = headed(frame, sections[0], "Pending Invitations").second;
    // The list without the keys keeps its selection visible, but in the quiet style.
    shown = rows::draw_kept(frame, invitation_list, invitation_items(dialog), dialog.invitations_list, std::nullopt,
                            dialog.invitations_focused ? strong : quiet);
    teams_area = headed(frame, sections[1], "Teams").second;
  }
  if (dialog.teams.empty()) {
    rows::draw(frame, teams_area, {ListItem(Line("No teams yet. Press 'n' to create one.", fg(muted)))}, nullptr);
    // Returns `shown` rather than an empty result, because the invitations above may already have
    // recorded their window.
    return shown;
  }
  // Merging adds the teams' window to the invitations' one; assigning would lose the latter.
  shown.merge(rows::draw_kept(frame, teams_area, team_items(dialog), dialog.teams_list, std::nullopt,
                              dialog.invitations_focused ? quiet : strong));
  return shown;
}

}  // namespace mw::tui::views::dialog::teams
