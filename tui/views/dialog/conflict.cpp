/*
 * Draws one sync conflict as two bordered panels side by side, local on the left and remote on the
 * right. The dialog's draw builds the frame through chrome, splits its inner area in half and
 * hands each half to the panel painter with a label made by label_of. Nothing is kept between
 * calls, and the keys in the hints are only shown here, not handled.
 */
#include "tui/views/dialog/conflict.hpp"

#include "core/text/utf8.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::conflict {
namespace {

using chrome::fg;
using tui::theme::Slot;

// "Local" or "Remote" and what names that side's state.
std::string label_of(const ConflictInfo& conflict, bool local) {
  // A Supabase conflict is told apart by version, such as "Local (v3)" against "Remote (v5)".
  // Otherwise the commit is used when GitHub metadata is present, and the bare side name when it
  // is not.
  const std::string side = local ? "Local" : "Remote";
  if (conflict.source == ConflictSource::Supabase) {
    return side + " (v" + std::to_string(local ? conflict.local_version : conflict.remote_version) + ")";
  }
  if (!conflict.github_metadata) return side;
  const std::string& commit = local ? conflict.github_metadata->base_commit : conflict.github_metadata->remote_commit;
  // Cuts by characters, so a commit "0123456789ab" shows as "0123456".
  return side + " (" + std::string(utf8::first_characters(commit, 7)) + ")";
}

}  // namespace

void draw_version_panel(Frame& frame, Rect area, std::string_view label, std::string_view text) {
  const Block block = Block()
                          .borders(Borders::All)
                          .border_style(fg(Slot::text_tertiary))
                          .style(tui::bg(chrome::color(Slot::bg_base)))
                          .padding(Padding::uniform(1))
                          .title_top(Line(" " + std::string(label) + " ").aligned(Alignment::Center));
  // The cut to 500 comes before wrapping, so the length of the note does not decide how much text
  // is laid out.
  frame.render_widget(Paragraph(Text::raw(text::truncate_with_ellipsis(text, 500)))
                          .block(block)
                          .style(fg(Slot::fg_primary))
                          .wrap({.trim = false}),
                      area);
}

void draw(Frame& frame, const ConflictDialogContext& dialog) {
  const ConflictInfo& conflict = dialog.conflict;
  const Rect area = frame.area();
  const std::string source = conflict.source == ConflictSource::Supabase ? "Cloud" : "GitHub";
  // The products are computed as int before the cast, so a wide terminal cannot overflow them.
  // Division rounds down: an 80 by 24 frame gives a dialog of 72 by 19.
  const Rect inner = chrome::draw_frame(
      frame, area,
      {.title_line = Line({Span(" " + source + " Conflict: ", fg(Slot::warning)), Span(dialog.note_name, fg(Slot::accent)),
                           Span(" ")}),
       .width = static_cast<std::uint16_t>(area.width * 90 / 100),
       .height = static_cast<std::uint16_t>(area.height * 80 / 100),
       .hints = chrome::key_hints({{"l", "Local"}, {"r", "Remote"}, {"m", "Merge"}, {"Esc", "Cancel"}})});
  const auto halves = split(inner, Direction::Horizontal, {Constraint::percentage(50), Constraint::percentage(50)});
  draw_version_panel(frame, halves[0], label_of(conflict, true), conflict.local_content);
  draw_version_panel(frame, halves[1], label_of(conflict, false), conflict.remote_content);
}

}  // namespace mw::tui::views::dialog::conflict
