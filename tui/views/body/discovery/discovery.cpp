/*
 * Draws the file search screen: the two inputs and the counts on top, results and preview side by
 * side, key hints at the bottom. All of it is read from a const DiscoveryContext, and the focus in
 * it decides the highlight colours, the cursor and the hints. The results must be drawn before the
 * preview, because the preview shows the row selected in the window that the list drawing hands
 * back. That window is also what the caller gets, as long as there are results.
 */
#include "tui/views/body/discovery/discovery.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <string_view>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/text/utf8.hpp"
#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::body::discovery {
namespace {

namespace fs = std::filesystem;
using dialog::chrome::bold;
using dialog::chrome::fg;
using dialog::chrome::on;
using tui::theme::Slot;

// Both labels are padded to 8 columns so that the typed texts line up; kInputOffset counts on this
// width.
constexpr std::string_view kPathLabel = "Path:   ";
constexpr std::string_view kPatternLabel = "Search: ";
// The leading blank and the 8-column label before the typed text.
constexpr std::size_t kInputOffset = 9;

Style label() { return fg(Slot::fg_secondary); }
Style key() { return fg(Slot::accent); }

// The last component and what comes before it, split at the last "/".
std::pair<std::string_view, std::string_view> split_last(const fs::path& path) {
  // The parts are views into the path's own string, so the path must outlive them.
  const std::string_view text = path.native();
  const auto slash = text.rfind('/');
  if (slash == std::string_view::npos) return {{}, text};
  // A slash at the very start is kept as the parent: "/a" gives "/" and "a", "/x/a" gives "/x" and
  // "a", and "x/" gives "x" and an empty name.
  return {text.substr(0, slash == 0 ? 1 : slash), text.substr(slash + 1)};
}

// The last component when it is a plain name in valid UTF-8.
std::string file_name(const fs::path& path) {
  const std::string_view name = split_last(path).second;
  // An empty name comes from a path that ends in a slash; it shows as "?" like the other names
  // that cannot be displayed plainly.
  if (name.empty() || name == "." || name == ".." || !utf8::is_well_formed(name)) return "?";
  return std::string(name);
}

// The path without its last component when there is one.
std::string parent_text(const fs::path& path) {
  const auto [parent, name] = split_last(path);
  // With no last component there is nothing to split off, and a parent with ill-formed bytes is
  // left out rather than shown.
  if (name.empty() || !utf8::is_well_formed(parent)) return {};
  return std::string(parent);
}

void draw_input(Frame& frame, Rect row, std::string_view title, const std::string& value, bool focused) {
  // The blank and the label make up the columns that place_cursor skips, so the two must change
  // together.
  const Line line({Span(" "), Span(std::string(title), label()),
                   Span(value, fg(focused ? Slot::accent : Slot::fg_secondary))});
  frame.render_widget(Paragraph(Text(line)), row);
}

// The cursor sits at the display column of the character it stands before
// (a wide character takes two), kept on the row's last column.
void place_cursor(Frame& frame, Rect row, const std::string& value, std::size_t cursor) {
  const std::size_t column = kInputOffset + display_width(utf8::first_characters(value, cursor));
  const std::size_t last = row.width == 0 ? 0 : row.width - 1U;
  // The sum is taken in std::size_t and capped before the narrowing cast. In a row at x 5 that is
  // 20 wide, a cursor at column 30 is held at the last column, 19, and lands on x 24.
  const std::size_t x = std::min<std::size_t>(std::size_t{row.x} + std::min(column, last),
                                              std::numeric_limits<std::uint16_t>::max());
  frame.set_cursor_position({static_cast<std::uint16_t>(x), row.y});
}

// The coloured border tells which pane has the focus; the padding leaves one column free on the
// left and right.
Block pane(std::string_view title, bool focused) {
  return Block()
      .title(Line(std::string(title)))
      .borders(Borders::All)
      .border_style(fg(focused ? Slot::accent : Slot::text_tertiary))
      .padding({.left = 1, .right = 1});
}

ListItem result_item(const DiscoveryContext& c, const ::mw::discovery::DiscoveredFile& file) {
  // The empty test spares a lookup for each row while nothing is ticked.
  const bool ticked = !c.selected_paths.empty() && c.selected_paths.contains(file.path);
  std::vector<Span> spans{Span(ticked ? "[x]" : "[ ]", fg(Slot::accent)), Span(" "),
                          Span(file_name(file.path), bold(file.is_tracked ? Slot::accent : Slot::fg_primary))};
  // Tracking wins over the weaker mark: a tracked file with frontmatter shows "✓" and not "~" as
  // well.
  if (file.is_tracked) {
    spans.emplace_back(" ✓", fg(Slot::success));
  } else if (file.has_frontmatter || file.has_comment_metadata) {
    spans.emplace_back(" ~", fg(Slot::success));
  }
  spans.emplace_back(" ");
  // Cut from the front, since the end of a parent path tells files apart best: over 40 characters,
  // "..." and the last 37 stay.
  spans.emplace_back(text::truncate_path_for_display(parent_text(file.path), 40), label());
  return ListItem(Line(std::move(spans)));
}

// Answers the list's window as shown.
ListState draw_results(Frame& frame, Rect area, const DiscoveryContext& c) {
  const bool focused = c.focus == DiscoveryFocus::Results;
  const Block block = pane(" Results ", focused);
  if (!c.results.empty()) {
    std::vector<ListItem> items;
    items.reserve(c.results.size());
    for (const auto& file : c.results) items.push_back(result_item(c, file));
    // Drawing takes the state by reference and may change it, while the context is const; a copy
    // is drawn with and then handed back.
    ListState window = c.results_state;
    frame.render_stateful_widget(
        List(std::move(items))
            .block(block)
            .highlight_symbol(" > ")
            .highlight_style(focused ? on(Slot::fg_on_accent, Slot::accent) : on(Slot::fg_primary, Slot::bg_surface)),
        area, window);
    return window;
  }
  frame.render_widget(block, area);
  const Rect inner = block.inner(area);
  // The two equal fills push the one-row slot to the middle of the pane.
  const Rect slot = split(inner, Direction::Vertical, {Constraint::fill(1), Constraint::length(1), Constraint::fill(1)})[1];
  // A running search outranks the other texts, and "No files found" appears only when there is a
  // pattern that could have matched something.
  const Line message = c.searching            ? Line("loading...", fg(Slot::accent))
                       : c.filter_text.empty() ? Line("Enter a search pattern to find files", fg(Slot::fg_secondary))
                                               : Line("No files found", fg(Slot::fg_secondary));
  frame.render_widget(Paragraph(Text(message)).alignment(Alignment::Center), slot);
  // The state goes back as it came, so its selection may point at a row that is not there;
  // draw_preview checks the index for this.
  return c.results_state;
}

// The order decides for a file with both kinds of metadata: frontmatter is named first. The last
// answer covers tracked files with neither flag.
std::string tracking_method(const ::mw::discovery::DiscoveredFile& file) {
  if (file.has_frontmatter_metadata) return "via frontmatter";
  if (file.has_comment_metadata) return "via HTML comment";
  return "via TOML config";
}

std::optional<Line> mirror_line(const DiscoveryContext& c, const ::mw::discovery::DiscoveredFile& file) {
  // The context holds the mirror status of one path at a time; without this comparison the status
  // of another file would show under the selected one.
  if (!c.mirror_status_path || *c.mirror_status_path != file.path || !c.mirror_status) return std::nullopt;
  if (const auto* source = std::get_if<MirrorPathStatus::IsSource>(&c.mirror_status->status)) {
    // The count is spelled out for the singular: 1 gives "1 mirror", 3 gives "3 mirrors".
    const std::string count =
        source->mirror_count == 1 ? "1 mirror" : fmt::format("{} mirrors", source->mirror_count);
    return Line({Span("⤴ Source for ", fg(Slot::success)), Span(count, fg(Slot::fg_primary))});
  }
  if (const auto* target = std::get_if<MirrorPathStatus::IsTarget>(&c.mirror_status->status)) {
    return Line({Span("⤵ Mirrored from: ", fg(Slot::accent)),
                 Span(text::truncate_path_for_display(target->source_path, 68), fg(Slot::fg_primary))});
  }
  return std::nullopt;
}

// Of the result selected in the list as it was just drawn.
void draw_preview(Frame& frame, Rect area, const DiscoveryContext& c, std::optional<std::size_t> index) {
  const Block block = pane(" Preview ", c.focus == DiscoveryFocus::Preview);
  // No selection and a selection beyond the results both end here, so the index below is in range.
  if (!index || *index >= c.results.size()) {
    frame.render_widget(block, area);
    const Rect inner = block.inner(area);
    // The line goes directly into the buffer, so a pane without inner rows must be ruled out
    // first.
    if (inner.height > 0) {
      Line("No file selected", fg(Slot::fg_secondary))
          .render(frame.buffer(), inner.x, inner.y, inner.width, Alignment::Center);
    }
    return;
  }
  const auto& file = c.results[*index];
  std::vector<Line> lines;
  lines.emplace_back(std::vector<Span>{
      Span("Path: ", label()),
      Span(text::truncate_path_for_display(display_path(file.path), 68), fg(Slot::fg_primary))});
  lines.emplace_back(std::vector<Span>{Span("Size: ", label()), Span(format_size(file.size), fg(Slot::fg_primary))});
  lines.emplace_back();
  // Tracking is tested first, so the frontmatter text is left for files that have it but are not
  // tracked.
  if (file.is_tracked) {
    lines.emplace_back(std::vector<Span>{Span("✓ Already tracked ", fg(Slot::accent)),
                                         Span("(" + tracking_method(file) + ")", fg(Slot::fg_secondary))});
  } else if (file.has_frontmatter) {
    lines.emplace_back("~ Has frontmatter (not enabled)", fg(Slot::warning));
  } else {
    lines.emplace_back("New file (no frontmatter)", fg(Slot::fg_secondary));
  }
  // The mirror line takes up a row only when there is a status to tell for this very file.
  if (auto mirror = mirror_line(c, file)) lines.push_back(std::move(*mirror));
  lines.emplace_back();
  lines.emplace_back("Preview:", label());
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "─";
  lines.emplace_back(std::move(rule), label());
  const auto body = text::lines_of(file.preview);
  // Only the file's text scrolls, the lines above it stay: preview_scroll 3 starts with the fourth
  // line, and a scroll at or past the end adds none.
  for (std::size_t i = c.preview_scroll; i < body.size(); ++i) {
    lines.emplace_back(std::string(body[i]), fg(Slot::fg_primary));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))).block(block).wrap(Wrap{.trim = false}), area);
}

// The hints follow the focus, and for the results also whether there are rows to act on.
Line footer(const DiscoveryContext& c) {
  std::vector<std::pair<std::string_view, std::string_view>> hints;
  switch (c.focus) {
    case DiscoveryFocus::PathInput:
    case DiscoveryFocus::FilterInput:
      hints = {{" Enter ", "Search  "}, {" Tab ", "Next Field  "}, {" Esc ", "Close"}};
      break;
    case DiscoveryFocus::Results:
      // Letters type into the search: what acts here has no letter of its own.
      if (!c.results.empty()) {
        hints = {{" \u2191/\u2193 ", "Nav  "}, {" Space ", "Select  "},   {" ^A ", "All  "},
                 {" Enter ", "Add  "},         {" ^D/^P ", "TrackDir  "}, {" Esc ", "Search"}};
      } else {
        hints = {{" ^R ", "Refresh  "}, {" ^D/^P ", "TrackDir  "}, {" Esc ", "Search"}};
      }
      break;
    case DiscoveryFocus::Preview:
      hints = {{" \u2191/\u2193 ", "Scroll  "}, {" Tab ", "Back"}};
      break;
  }
  std::vector<Span> spans;
  // Keys and descriptions differ only in colour; the blanks between the hints are part of the
  // strings themselves.
  for (const auto& [k, description] : hints) {
    spans.emplace_back(std::string(k), key());
    spans.emplace_back(std::string(description), label());
  }
  return Line(std::move(spans));
}

}  // namespace

// Steps are 1024 and 1024 * 1024 bytes: 1023 gives "1023 B", 1536 gives "1.5 KB" and 5242880 gives
// "5.0 MB". MB is the largest unit, so 2 GiB reads "2048.0 MB".
std::string format_size(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
}

ShownLists draw(Frame& frame, Rect area, const DiscoveryContext& c) {
  const Style base = tui::bg(dialog::chrome::color(Slot::bg_base));
  frame.render_widget(Block().style(base), area);
  const auto sections =
      split(area, Direction::Vertical, {Constraint::length(5), Constraint::min(10), Constraint::length(2)});
  const auto header =
      split(sections[0], Direction::Vertical, {Constraint::length(1), Constraint::length(1), Constraint::length(3)});

  draw_input(frame, header[0], kPathLabel, c.search_path, c.focus == DiscoveryFocus::PathInput);
  draw_input(frame, header[1], kPatternLabel, c.filter_text, c.focus == DiscoveryFocus::FilterInput);

  std::string counts;
  // Before there are stats the text stays empty, but the block with its bottom border is drawn all
  // the same.
  if (c.stats) {
    counts = fmt::format("{} found, {} tracked, {} selected", c.stats->files_found, c.stats->files_tracked,
                         c.selected_paths.size());
  }
  frame.render_widget(Paragraph(Text(Line(std::move(counts), fg(Slot::text_tertiary))))
                          .block(Block()
                                     .borders(Borders::Bottom)
                                     .border_style(fg(Slot::text_tertiary))
                                     .padding({.left = 1, .right = 1})),
                      header[2]);

  // A cursor is set only while an input has the focus; with the focus on a pane, none is placed.
  if (c.focus == DiscoveryFocus::PathInput) {
    place_cursor(frame, header[0], c.search_path, c.path_cursor);
  } else if (c.focus == DiscoveryFocus::FilterInput) {
    place_cursor(frame, header[1], c.filter_text, c.filter_cursor);
  }

  const auto panes = split(sections[1], Direction::Horizontal, {Constraint::percentage(50), Constraint::percentage(50)});
  const ListState window = draw_results(frame, panes[0], c);
  // Takes the selection from the drawn window and not from c.results_state, so that the preview
  // matches the highlighted row even if drawing changed it.
  draw_preview(frame, panes[1], c, window.selected);
  ShownLists shown;
  // Without results no list was drawn, so there is no window to keep.
  if (!c.results.empty()) shown.keep(c.results_state, window);

  frame.render_widget(Paragraph(Text(footer(c))).alignment(Alignment::Center).style(base), sections[2]);
  return shown;
}

}  // namespace mw::tui::views::body::discovery
