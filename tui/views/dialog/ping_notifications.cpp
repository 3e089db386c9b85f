/*
 * Draws a dialog with two tabs over most of the screen: pings waiting for an answer, and replies
 * queued for later ones. draw sizes the frame, puts the tab header on top and gives the rest to
 * one of three bodies: the pending list with its preview, the form for a new reply, or the queue.
 * Both lists scroll through the same dialog.list, so its state has to belong to the tab being
 * shown. The time is passed in once per draw, which makes the list and the preview agree on what
 * has expired.
 */
#include "tui/views/dialog/ping_notifications.hpp"

#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"
#include "tui/views/dialog/rows.hpp"

namespace mw::tui::views::dialog::ping_notifications {
namespace {

using chrome::fg;
using chrome::KeyHint;
using tui::theme::Slot;

constexpr Slot muted = Slot::text_tertiary;

// The comparison is strict: a ping whose expiry equals `now` still counts as active.
bool expired(const PendingPingNotification& ping, platform::Clock::Time now) { return ping.expires_at < now; }

// Border and title share the muted colour; contents bring their own styles.
Block panel(std::string title) {
  return Block().borders(Borders::All).style(fg(muted)).title_top(Line(std::move(title)));
}

// Tab 0 is the pending tab and any other value is treated as the queue, as in draw_header and
// draw. Keys that act on an entry are listed only when the tab has one, while adding a reply is
// offered on an empty queue too.
Line hint_line(const PingNotificationsContext& dialog) {
  std::vector<KeyHint> hints{{"Tab", "Switch"}};
  if (dialog.tab == 0) {
    if (!dialog.pending.empty()) {
      hints.insert(hints.end(), {{"↑/↓", "Navigate"}, {"Type/Enter", "Respond"}, {"Del", "Dismiss"}});
    }
  } else {
    if (!dialog.queue.empty()) hints.insert(hints.end(), {{"j/k", "Navigate"}, {"d", "Delete"}});
    hints.push_back({"a", "Add"});
  }
  hints.push_back({"Esc", "Close"});
  return chrome::key_hints(hints);
}

void draw_header(Frame& frame, Rect area, const PingNotificationsContext& dialog) {
  const Style shown = chrome::on(Slot::fg_on_accent, Slot::accent);
  const Style other = fg(muted);
  // The two styles swap with the tab, so exactly one label is highlighted. The counts show on both
  // labels, which tells the user about the hidden tab as well.
  const Line header({Span(" Pending (" + std::to_string(dialog.pending.size()) + ") ", dialog.tab == 0 ? shown : other),
                     Span("  "),
                     Span(" Queue (" + std::to_string(dialog.queue.size()) + ") ", dialog.tab == 0 ? other : shown)});
  // Only the first row of the area is written; the remaining rows separate the header from the
  // body.
  header.render(frame.buffer(), area.x, area.y, area.width, Alignment::Center);
}

// Builds the preview from top to bottom: message, status, then the quick replies when the ping has
// options. The length varies with the message, so the caller wraps the result in a Paragraph.
std::vector<Line> preview_lines(const PendingPingNotification& ping, platform::Clock::Time now) {
  std::vector<Line> lines{Line("Message: ", fg(Slot::accent))};
  // Each line of the agent's message keeps its own row.
  for (Line& line : Text::raw(ping.message).lines) lines.push_back(std::move(line));
  lines.emplace_back();
  lines.push_back(Line({Span("Status: ", fg(Slot::accent)),
                        expired(ping, now) ? Span("⚠️ EXPIRED", fg(Slot::danger)) : Span("✓ Active", fg(Slot::success))}));
  lines.emplace_back();
  if (ping.options) {
    lines.push_back(Line("Quick Replies:", fg(Slot::accent)));
    for (const std::string& option : *ping.options) lines.push_back(Line({Span("  • "), Span(option, fg(Slot::fg_primary))}));
  }
  return lines;
}

// The left column takes 40 percent for the list and the right one 60 for the preview. The list
// scrolls by dialog.list while the preview follows dialog.selected, so whoever moves the cursor
// has to keep the two in step.
ShownLists draw_pending(Frame& frame, Rect area, const PingNotificationsContext& dialog, platform::Clock::Time now) {
  const auto columns = split(area, Direction::Horizontal, {Constraint::percentage(40), Constraint::percentage(60)});
  const Block list_block = panel("PENDING (" + std::to_string(dialog.pending.size()) + ")");
  ShownLists shown;
  if (dialog.pending.empty()) {
    // The placeholder is drawn without a list state, and `shown` stays empty, so there is no
    // window to keep.
    rows::draw(frame, columns[0], {ListItem(Line("No pending notifications.", fg(muted)))}, nullptr, list_block);
  } else {
    std::vector<ListItem> items;
    for (const PendingPingNotification& ping : dialog.pending) {
      // An expired ping stays in the list and is only dimmed.
      const Style look = fg(expired(ping, now) ? muted : Slot::fg_primary);
      items.emplace_back(Line({Span("🔔 ", look), Span(text::truncate_with_ellipsis(ping.message, 40), look)}));
    }
    shown = rows::draw_kept(frame, columns[0], std::move(items), dialog.list, list_block);
  }
  // Covers the empty list as well as a selection left past the end after pings were removed, for
  // example index 2 with 2 pings. The indexing below relies on this return.
  if (dialog.selected >= dialog.pending.size()) {
    frame.render_widget(Paragraph(Text(Line("No notifications", fg(muted)))).block(panel("PREVIEW")).alignment(Alignment::Center),
                        columns[1]);
    return shown;
  }
  frame.render_widget(Paragraph(Text(preview_lines(dialog.pending[dialog.selected], now)))
                          .block(panel("PREVIEW"))
                          .style(fg(Slot::fg_primary))
                          .wrap({.trim = true}),
                      columns[1]);
  return shown;
}

// Fills the body in place of the queue list, with its own key hints in the bottom border. The
// prompt gets two rows and the input box the rest.
void draw_form(Frame& frame, Rect area, const PingNotificationsContext& dialog) {
  const Block form = Block()
                         .borders(Borders::All)
                         .style(fg(Slot::accent))
                         .title_top(Line(" Add Response ").aligned(Alignment::Center))
                         .title_bottom(chrome::key_hints({{"Enter", "Submit"}, {"Esc", "Cancel"}}));
  frame.render_widget(form, area);
  const auto parts = split(form.inner(area), Direction::Vertical, {Constraint::length(2), Constraint::min(3)});
  frame.render_widget(Paragraph(Text(Line("Type your auto-response message:", fg(muted)))), parts[0]);
  // The bar after the text stands for the cursor, so it is drawn at the end of the input. Trimming
  // is off so that blanks being typed remain visible.
  frame.render_widget(Paragraph(Text(Line(dialog.input + "│")))
                          .block(Block().borders(Borders::All).style(chrome::on(muted, Slot::bg_surface)))
                          .style(fg(Slot::fg_primary))
                          .wrap({.trim = false}),
                      parts[1]);
}

// An empty queue shows an explanation and returns no window, because no list was drawn that could
// have scrolled.
ShownLists draw_queue(Frame& frame, Rect area, const PingNotificationsContext& dialog) {
  if (dialog.queue.empty()) {
    frame.render_widget(Paragraph(Text({Line(), Line("No queued responses", fg(muted)), Line(),
                                        Line("Press 'a' to add a response that will", fg(muted)),
                                        Line("auto-reply to your next ping.", fg(muted))}))
                            .block(panel("QUEUED RESPONSES"))
                            .alignment(Alignment::Center),
                        area);
    return {};
  }
  std::vector<ListItem> items;
  for (const QueuedResponse& response : dialog.queue) {
    const Style look = fg(Slot::fg_primary);
    items.emplace_back(Line({Span("📝 ", look), Span(text::truncate_with_ellipsis(response.message, 60), look)}));
  }
  return rows::draw_kept(frame, area, std::move(items), dialog.list,
                         panel("QUEUED RESPONSES (" + std::to_string(dialog.queue.size()) + ")"));
}

}  // namespace

ShownLists draw(Frame& frame, const PingNotificationsContext& dialog, platform::Clock::Time now) {
  const Rect area = frame.area();
  // The product is computed as int and narrowed only after the division, so it can't overflow 16
  // bits on the way. A screen of 120 by 40 gives a dialog of 108 by 32; fractions are dropped.
  const auto width = static_cast<std::uint16_t>(area.width * 90 / 100);
  const auto height = static_cast<std::uint16_t>(area.height * 80 / 100);
  const Rect inner = chrome::draw_frame(
      frame, area, {.title = "Ping Notifications", .width = width, .height = height, .hints = hint_line(dialog)});
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(3), Constraint::min(0)});
  draw_header(frame, parts[0], dialog);
  // The tab is tested before `typing`, so the form can appear only on the queue tab, even if the
  // flag is set while the pending tab is shown.
  if (dialog.tab == 0) return draw_pending(frame, parts[1], dialog, now);
  if (dialog.typing) {
    draw_form(frame, parts[1], dialog);
    return {};
  }
  return draw_queue(frame, parts[1], dialog);
}

}  // namespace mw::tui::views::dialog::ping_notifications
