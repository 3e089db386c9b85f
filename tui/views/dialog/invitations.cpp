/*
 * Draws the pending invitations as a list of three-line items, or a single notice when there are
 * none. The number of invitations is turned into a frame height first, then each item is put
 * together from the invitation, the team name at the same index and the time until it expires.
 * That time is measured against the wall clock, since the expiry is a calendar timestamp. The list
 * state is only read, and the window after drawing is returned.
 */
#include "tui/views/dialog/invitations.hpp"

#include <algorithm>

#include "core/data/timestamp.hpp"
#include "tui/util/relative_time.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::invitations {
namespace {

using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;

constexpr Slot muted = Slot::text_tertiary;

// Only exactly 1 takes the singular.
std::string count_of(std::int64_t n, std::string_view one, std::string_view many) {
  return n == 1 ? "1 " + std::string(one) : std::to_string(n) + " " + std::string(many);
}

Line labelled(std::string_view label, std::string value) {
  return Line({Span(std::string(label), fg(Slot::fg_secondary)), Span(std::move(value), fg(muted))});
}

}  // namespace

std::string time_left(std::string_view expires_at, platform::Clock::Time now) {
  const auto expires = parse_rfc3339(expires_at);
  // Text that is not a valid RFC 3339 time is shown as it came, so the user still sees something.
  if (!expires) return std::string(expires_at);
  // Exact at any distance: a difference in nanoseconds overflows for a
  // time centuries away.
  const time::Elapsed remaining =
      time::elapsed_between(std::chrono::time_point_cast<UtcTime::duration>(now), *expires);
  // The seconds are rounded down and the nanoseconds count up from there, so 0.3 seconds past the
  // expiry is -1 second plus 700,000,000 nanoseconds. That case still reads "Less than a minute";
  // a full second past is "Expired".
  if (remaining.seconds < 0) {
    return remaining.seconds == -1 && remaining.nanoseconds > 0 ? "Less than a minute" : "Expired";
  }
  const std::int64_t seconds = remaining.seconds;
  // The largest unit that fits is used and the remainder dropped: 90,000 seconds read "1 day" and
  // 7,199 read "1 hour".
  if (seconds >= 86'400) return count_of(seconds / 86'400, "day", "days");
  if (seconds >= 3'600) return count_of(seconds / 3'600, "hour", "hours");
  // Has to come before the division, which would otherwise give "0 minutes".
  if (seconds < 60) return "Less than a minute";
  return count_of(seconds / 60, "minute", "minutes");
}

ShownLists draw(Frame& frame, const InvitationsDialogContext& dialog, platform::Clock::Time now) {
  const std::size_t n = dialog.invitations.size();
  // Three rows for each invitation, between 3 and 15 in total: 2 invitations need 6 rows, 5 or
  // more get 15 and scroll. The 3 must match the number of lines built for each item below.
  const std::size_t list_rows = std::max<std::size_t>(3, std::min<std::size_t>(n > 5 ? 15 : 3 * n, 15));
  const bool any = n > 0;
  std::vector<KeyHint> hints;
  // Accept and Decline are offered only when there is an invitation to act on.
  if (any) hints = {{"j/k", "Navigate"}, {"a", "Accept"}, {"d", "Decline"}};
  hints.push_back({"Esc", "Close"});
  const Rect inner = chrome::draw_frame(frame, frame.area(),
                                        {.title = "Pending Invitations",
                                         .width = 55,
                                         .height = static_cast<std::uint16_t>(6 + list_rows),
                                         .hints = chrome::key_hints(hints),
                                         .border_style = fg(muted)});
  if (!any) {
    // The notice cannot be selected, so no list state is passed and there is no window to return.
    rows::draw(frame, inner, {ListItem(Line("No pending invitations.", fg(muted)))}, nullptr);
    return {};
  }
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < n; ++i) {
    const InvitationEntry& invitation = dialog.invitations[i];
    // Names are matched to invitations by index alone, so both vectors need the same order. A
    // shorter name list is allowed and gives the placeholder.
    const std::string_view team = i < dialog.team_names.size() ? std::string_view(dialog.team_names[i]) : "Unknown Team";
    const std::string from = !invitation.from.empty() ? invitation.from : "Unknown";
    items.emplace_back(Text({Line("Invitation to: " + text::truncate_with_ellipsis(team, 32),
                                  chrome::bold(Slot::fg_primary)),
                             labelled("  From: ", text::truncate_with_ellipsis(from, 34)),
                             labelled("  Expires: ", time_left(invitation.expires_at, now))}));
  }
  return rows::draw_kept(frame, inner, std::move(items), dialog.list);
}

}  // namespace mw::tui::views::dialog::invitations
