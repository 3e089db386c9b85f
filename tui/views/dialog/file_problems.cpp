/*
 * Draws the two dialogs about problem files on top of one shared frame helper, which clears the
 * area, draws the border and returns the space left for content. Each dialog splits that space
 * into an explanation and a choice; the orphaned paths dialog has a scrolling list between them.
 * Paths pass through a UTF-8 clean-up before they are shortened. In both dialogs a single flag,
 * ignore_focused, decides which of two actions is highlighted. The actions themselves are carried
 * out elsewhere.
 */
#include "tui/views/dialog/file_problems.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog {
namespace {

using chrome::fg;
using chrome::on;
using tui::theme::Slot;

// Both frames: 70 columns, the title and the hints at the left, the title
// in the dialog's signal colour. Answers the inner area.
Rect problem_frame(Frame& frame, Rect area, std::uint16_t height, std::string_view title, Slot signal, Line hints) {
  // On a wide enough screen 70 columns leave 64 for content: the borders take 2 and the side
  // padding 4.
  const Rect rect = chrome::centered(area, 70, height);
  frame.render_widget(Clear{}, rect);
  hints.alignment = Alignment::Left;
  const Block block =
      Block()
          .borders(Borders::All)
          .padding(Padding::symmetric(2, 1))
          .style(on(Slot::fg_primary, Slot::bg_surface))
          .title_top(
              Line({Span(" "), Span("!", fg(signal)), Span(std::string(title), fg(signal))}).aligned(Alignment::Left))
          .title_bottom(std::move(hints));
  frame.render_widget(block, rect);
  return block.inner(rect);
}

// With trimming off, leading spaces survive the wrapping; the indented lines under each parse
// error choice rely on that.
Paragraph wrapped(std::vector<Line> lines) { return Paragraph(Text(std::move(lines))).wrap({.trim = false}); }

// Copies well-formed code points as they are and writes the three bytes of U+FFFD for each
// malformed piece. "a", the byte FF and "b" become 5 bytes. The result can be longer than the
// input, so the reserved size is only a starting point.
std::string valid_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const utf8::CodePoint c = utf8::decode(text, at);
    out += c.well_formed() ? text.substr(at, c.size) : std::string_view("\xEF\xBF\xBD");
    at = c.end();
  }
  return out;
}

}  // namespace

namespace orphaned_paths {

// Cleaning comes before shortening, so that the limit is applied to the text as it will be shown,
// replacement characters included.
std::string truncate_path(std::string_view path, std::size_t max) {
  return text::truncate_path_for_display(valid_text(path), max);
}

ShownLists draw(Frame& frame, Rect area, const OrphanedPathsDialogContext& dialog) {
  const bool any = !dialog.entries.empty();
  // The list part receives what the fixed 4 and 3 rows leave. With 20 entries the count is capped
  // at 8, the height is 22, the inner area 18 and the list gets 11 rows. With no entries the
  // height is 14 and the list keeps 3 rows for the notice.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(dialog.entries.size(), 8) + 14);
  const Line hints =
      any ? chrome::key_hints({{"j/k", "Navigate"}, {"Tab/l", "Action"}, {"Enter", "Confirm"}, {"Esc", "Close"}})
          : chrome::key_hints({{"Esc", "Close"}});
  const Rect inner = problem_frame(frame, area, height, " Missing Files Detected ", Slot::warning, hints);
  const auto parts =
      split(inner, Direction::Vertical, {Constraint::length(4), Constraint::min(3), Constraint::length(3)});

  frame.render_widget(
      wrapped({Line("The following files are tracked via TOML config but no longer exist:", fg(Slot::fg_primary)),
               Line(),
               Line("These entries may have been renamed, moved, or deleted externally.", fg(Slot::fg_secondary))}),
      parts[0]);

  const Style muted = fg(Slot::text_tertiary);
  std::vector<ListItem> items;
  if (!any) items.emplace_back(Line("No orphaned paths found.", fg(Slot::fg_secondary)));
  for (std::size_t i = 0; i < dialog.entries.size(); ++i) {
    // The selected row is marked by hand with "> " and the accent colour, because the list widget
    // below is given no highlight symbol. The other rows start with two spaces to keep the paths
    // aligned.
    const bool highlighted = dialog.list.selected == i;
    const OrphanedPathEntry& entry = dialog.entries[i];
    items.emplace_back(
        Line({Span(highlighted ? "> " : "  ", fg(Slot::accent)),
              Span(truncate_path(entry.path, 55), fg(highlighted ? Slot::accent : Slot::fg_primary)), Span(" (", muted),
              Span(truncate_path(entry.config_file, 25), fg(Slot::fg_secondary)), Span(")", muted)}));
  }
  // The widget scrolls this copy to keep the selection in view; the context stays as it was and
  // the new window travels back in the return value.
  ListState window = dialog.list;
  frame.render_stateful_widget(List(std::move(items)).highlight_style(on(Slot::fg_on_accent, Slot::accent)), parts[1],
                               window);
  ShownLists shown;
  shown.keep(dialog.list, window);

  const Style secondary = fg(Slot::fg_secondary);
  // Called once with the flag and once with its negation, so exactly one of the two actions has
  // the accent colour.
  const auto choice = [&](bool chosen) { return fg(chosen ? Slot::accent : Slot::fg_secondary); };
  const Line action = any ? Line({Span("Action: ", muted), Span("[", secondary),
                                  Span("Remove from config", choice(!dialog.ignore_focused)), Span("] [", secondary),
                                  Span("Ignore", choice(dialog.ignore_focused)), Span("]", secondary),
                                  Span(" (Tab/l to switch)", muted)})
                          : Line("No orphaned paths found.", secondary);
  frame.render_widget(Paragraph(Text(action)), parts[2]);
  return shown;
}

}  // namespace orphaned_paths

namespace parse_error {

// The height is fixed and there is no list, so unlike the orphaned paths dialog this one has no
// window to hand back.
void draw(Frame& frame, Rect area, const ParseErrorDialogContext& dialog) {
  const Rect inner =
      problem_frame(frame, area, 18, " Malformed Frontmatter ", Slot::danger,
                    chrome::key_hints({{"j/k/Tab/l", "Switch"}, {"Enter", "Confirm"}, {"Esc", "Ignore"}}));
  const auto parts = split(inner, Direction::Vertical, {Constraint::length(7), Constraint::length(8)});
  const Style muted = fg(Slot::text_tertiary);
  const Style secondary = fg(Slot::fg_secondary);
  // A path may hold bytes that are not valid UTF-8, hence the clean-up. The limit of 55 plus the 7
  // characters of the label makes 62, which fits the 64 columns of a full-size frame when every
  // character is one column wide.
  frame.render_widget(
      wrapped({Line("File has invalid YAML frontmatter:", fg(Slot::fg_primary)), Line(),
               Line({Span("Path:  ", muted), Span(text::truncate_path_for_display(valid_text(dialog.path.string()), 55),
                                                  fg(Slot::fg_primary))}),
               Line({Span("Error: ", muted), Span(text::truncate_with_ellipsis(dialog.message, 55), fg(Slot::danger))}),
               Line(), Line("The file was removed from the index.", secondary)}),
      parts[0]);

  // The marker and the colours of both choices derive from this one value in mirrored form, so one
  // ">" is shown, never two or none.
  const bool repair = !dialog.ignore_focused;
  const Style marker = fg(Slot::accent);
  frame.render_widget(
      wrapped({Line({Span(repair ? ">" : " ", marker), Span(" Repair frontmatter", repair ? marker : secondary),
                     Span(" (Recommended)", muted)}),
               Line("   Strip corrupted YAML and inject fresh marblewick metadata.", secondary),
               Line("   Warning: Any user frontmatter (title, tags) will be lost.", fg(Slot::warning)), Line(),
               Line({Span(repair ? " " : ">", marker), Span(" Ignore", repair ? secondary : marker)}),
               Line("   Leave the file as-is. Fix the YAML manually in your editor.", secondary)}),
      parts[1]);
}

}  // namespace parse_error

}  // namespace mw::tui::views::dialog
