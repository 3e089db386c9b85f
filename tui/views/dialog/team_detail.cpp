/*
 * Draws a team's members and, for a user who may manage it, its pending invitations as one list.
 * The context keeps separate selections for the two groups, so draw either passes the members'
 * state straight through or translates the invitation selection into an index of the combined
 * list. Three places must agree on the layout: items_of, which builds it, the row count in draw,
 * and the index shift in draw.
 */
#include "tui/views/dialog/team_detail.hpp"

#include <algorithm>

#include "tui/util/relative_time.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"
#include "tui/views/dialog/teams.hpp"

namespace mw::tui::views::dialog::team_detail {
namespace {

using chrome::bold;
using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;

constexpr Slot muted = Slot::text_tertiary;

// Used both for building the items and for counting rows, so the frame's height matches what is
// listed.
bool shows_invitations(const TeamDetailDialogContext& dialog) {
  return dialog.may_manage && !dialog.invitations.empty();
}

std::vector<ListItem> items_of(const TeamDetailDialogContext& dialog, UtcTime now) {
  std::vector<ListItem> items;
  for (const TeamMember& member : dialog.members) {
    // Without a known current user, no member is marked as "you".
    const bool you = dialog.current_user_id && *dialog.current_user_id == member.user_id;
    // The user id stands in for a member without an email.
    const std::string& known_as = member.email.empty() ? member.user_id : member.email;
    Line first({Span(text::truncate_with_ellipsis(known_as, 24), bold(Slot::fg_primary))});
    if (you) first.spans.emplace_back(" (you)", fg(muted));
    first.spans.emplace_back("  ");
    // The colour follows the team's owner, the text the member's role.
    first.spans.emplace_back(std::string(teams::role_name(member.role)),
                             bold(member.user_id == dialog.owner_id ? Slot::accent : Slot::fg_secondary));
    items.emplace_back(Text({std::move(first), Line({Span("  Joined: ", fg(Slot::fg_secondary)),
                                                     Span(time::format_relative_time(member.joined_at, now), fg(muted))})}));
  }
  if (shows_invitations(dialog)) {
    // The blank row and the header are list items too. They account for the 2 added to the row
    // count and to the invitation index in draw; adding or removing a row here means changing
    // both.
    items.emplace_back(Line());
    items.emplace_back(Line("─── Pending Invitations ───", fg(muted)));
    for (const TeamInvitation& invitation : dialog.invitations) {
      // An expiry ahead (the usual case) stays as stored: relative times
      // tell only the past.
      items.emplace_back(Line({Span(text::truncate_with_ellipsis(invitation.email, 34), fg(Slot::fg_primary)),
                               Span(" • expires ", fg(Slot::fg_secondary)),
                               Span(time::format_relative_time(invitation.expires_at, now), fg(muted))}));
    }
  }
  return items;
}

// Offers keys according to the user's rights, the focused group and the selected row. A plain
// member sees no managing keys, but gets Leave while the members have the focus.
Line hint_line(const TeamDetailDialogContext& dialog) {
  const bool owner = dialog.may_manage;
  // The stored index may lie past the current members, so it is checked here. The `members[...]`
  // access below relies on this check through `other_member`.
  const bool member_selected = !dialog.invitations_focused && dialog.members_list.selected &&
                               *dialog.members_list.selected < dialog.members.size();
  const bool other_member = member_selected && !dialog.selected_is_self(dialog.current_user_id);
  std::vector<KeyHint> hints;
  if (owner) hints.push_back({"e", "Edit"});
  hints.insert(hints.end(), {{"s", "Workspaces"}, {"j/k", "Navigate"}});
  if (owner) hints.push_back({"i", "Invite"});
  if (owner && dialog.invitations_focused && dialog.invitations_list.selected &&
      *dialog.invitations_list.selected < dialog.invitations.size()) {
    hints.push_back({"c", "Cancel"});
  }
  // Role 0 is the owner's, so no role change is offered for that member, while Remove depends only
  // on the row being someone else's.
  if (owner && other_member && dialog.members[*dialog.members_list.selected].role != 0) hints.push_back({"↵", "Role"});
  if (owner && other_member) hints.push_back({"r", "Remove"});
  if (owner && !dialog.invitations.empty()) hints.push_back({"Tab", "Switch"});
  if (owner) hints.push_back({"d", "Delete"});
  if (!owner && !dialog.invitations_focused) hints.push_back({"l", "Leave"});
  hints.push_back({"Esc", "Close"});
  return chrome::key_hints(hints);
}

}  // namespace

ShownLists draw(Frame& frame, const TeamDetailDialogContext& dialog, platform::Clock::Time now) {
  // Each member is a two-line item, whereas an invitation takes one row.
  const std::size_t member_rows = 2 * dialog.members.size();
  const std::size_t rows_wanted =
      member_rows + (shows_invitations(dialog) ? dialog.invitations.size() + 2 : 0);
  // Keeps the list between 2 and 16 rows. For example, 3 members and 2 shown invitations want 6 +
  // 4 = 10 rows, which makes the frame 17 high.
  const std::size_t list_rows = std::max<std::size_t>(2, std::min<std::size_t>(rows_wanted, 16));
  const std::string title = text::truncate_with_ellipsis(dialog.team_name, 42);
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = title,
                                         .width = 60,
                                         .height = static_cast<std::uint16_t>(7 + list_rows),
                                         .hints = hint_line(dialog),
                                         .border_style = fg(muted)});
  std::vector<ListItem> items = items_of(dialog, std::chrono::time_point_cast<UtcTime::duration>(now));
  // Reached only with no members and no invitations shown, since the latter bring their own header
  // rows.
  if (items.empty()) {
    rows::draw(frame, inner, {ListItem(Line("No members found.", fg(muted)))}, nullptr);
    return {};
  }
  // Members come first in the combined list, so their own index needs no shift.
  if (!dialog.invitations_focused) return rows::draw_kept(frame, inner, std::move(items), dialog.members_list);
  // The invitations follow the members, an empty row and their header;
  // this selection lives for the one drawing.
  ListState pass;
  // With 3 members, items 0 to 2 are members, 3 is blank and 4 is the header. Selecting invitation
  // 1 therefore gives 3 + 2 + 1 = 6, the second invitation.
  if (dialog.invitations_list.selected) pass.selected = dialog.members.size() + 2 + *dialog.invitations_list.selected;
  rows::draw(frame, inner, std::move(items), &pass);
  // `pass` counts in the combined list, so its window fits neither of the context's own lists and
  // is not reported.
  return {};
}

}  // namespace mw::tui::views::dialog::team_detail
