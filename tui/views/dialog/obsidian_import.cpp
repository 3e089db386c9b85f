/*
 * Draws the six-step import dialog from its context, one step per frame. The entry point limits
 * the step number, uses it to pick the title, height and key hints, draws the frame, and passes
 * the inner area to that step's own function. The steps only read the context: paths, selections,
 * options, errors and results are all filled in elsewhere. Errors are shown inside the step, in a
 * row that otherwise holds advice or a preview, so the layout does not move when one appears.
 */
#include "tui/views/dialog/obsidian_import.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/text/utf8.hpp"
#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/list.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::obsidian_import {
namespace {

using chrome::fg;
using chrome::on;
using tui::theme::Slot;

// Indexed by the step from 0 to 5, as are the titles, which count from 1: step 2 is 14 rows...
constexpr std::array<std::uint16_t, 6> kHeights{12, 20, 18, 14, 10, 16};
constexpr std::array<std::string_view, 6> kTitles{" Import from Obsidian (1/6) ", " Select Files (2/6) ",
                                                  " Select Tracking Method (3/6) ", " Import Options (4/6) ",
                                                  " Importing (5/6) ", " Import Complete (6/6) "};

// Only builds the text of the hints; the keys are not handled here. The default gives an empty
// line for the importing step, for which the caller sets no hints at all.
Line hints_of(std::uint8_t step) {
  switch (step) {
    case 0:
      return chrome::key_hints({{"Tab", "Scan"}, {"Enter", "Next"}, {"Esc", "Cancel"}});
    case 1:
      return chrome::key_hints(
          {{"j/k", "Navigate"}, {"Space", "Toggle"}, {"a", "All"}, {"Tab", "Import"}, {"Esc", "Cancel"}});
    case 2:
      return chrome::key_hints({{"i", "Frontmatter"},
                                {"h", "HTML"},
                                {"Enter", "Next"},
                                {"Tab", "Next"},
                                {"Shift+Tab", "Back"},
                                {"Esc", "Cancel"}});
    case 3:
      return chrome::key_hints({{"j/k", "Navigate"},
                                {"Space/Enter", "Toggle"},
                                {"Tab", "Next"},
                                {"Shift+Tab", "Back"},
                                {"Esc", "Cancel"}});
    case 5:
      return chrome::key_hints({{"Enter", "Done"}});
    default:
      return Line();
  }
}

// The first span is the indent, which puts status texts two columns in from the plain lines around
// them.
Line status_line(std::string text, Slot slot) { return Line({Span("  ", fg(slot)), Span(std::move(text), fg(slot))}); }

// The area is split into a prompt, a bordered input of three rows, of which the borders leave one
// for the path, and a status area with the rest.
void draw_vault_step(Frame& frame, Rect inner, const ObsidianImportContext& d) {
  const auto rows = split(inner, Direction::Vertical, {Constraint::length(2), Constraint::length(3), Constraint::min(2)});
  frame.render_widget(Paragraph(Text(Line("Enter the path to your Obsidian vault:", fg(Slot::fg_primary)))), rows[0]);
  const Block box =
      Block().borders(Borders::All).border_style(fg(Slot::accent)).style(tui::bg(chrome::color(Slot::bg_surface)));
  frame.render_widget(Paragraph(Text(Line(d.vault_path, fg(Slot::fg_primary)))).block(box), rows[1]);
  // Asks the same block that was drawn for its inner area, so the cursor follows if the borders
  // change.
  const Rect input = box.inner(rows[1]);
  if (input.height > 0) {
    // At the display column of the character the cursor stands before.
    const std::size_t column = display_width(utf8::first_characters(d.vault_path, d.cursor));
    // The cursor stops at the input's last column however long the path is: with the input at x 10
    // and 64 wide, column 80 gives 10 + 63 = 73. A width of zero is handled apart, since taking
    // one from it would not give a column.
    const std::size_t last = input.width == 0 ? 0 : input.width - 1U;
    const std::size_t x = std::min<std::size_t>(std::size_t{input.x} + std::min(column, last),
                                                std::numeric_limits<std::uint16_t>::max());
    frame.set_cursor_position({static_cast<std::uint16_t>(x), input.y});
  }
  std::vector<Line> lines;
  if (d.vault && d.vault->is_valid) {
    lines.push_back(status_line(
        fmt::format("Valid vault: {} files in {} folders", d.vault->file_count, d.vault->folder_count), Slot::success));
    // A vault can be valid and its scan still fail, so this line comes under the success line
    // instead of replacing it.
    if (d.scan_error) lines.push_back(status_line(*d.scan_error, Slot::danger));
  } else if (d.vault) {
    lines.push_back(status_line(d.vault->error.value_or("Invalid vault"), Slot::danger));
  } else if (d.error) {
    lines.push_back(status_line(*d.error, Slot::danger));
  } else {
    lines.emplace_back("Enter path to a folder containing .obsidian/", fg(Slot::fg_secondary));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), rows[2]);
}

// The counter and the last two rows have fixed heights; the list between them takes what is left.
void draw_files_step(Frame& frame, Rect inner, const ObsidianImportContext& d) {
  const auto rows = split(inner, Direction::Vertical, {Constraint::length(1), Constraint::min(5), Constraint::length(2)});
  frame.render_widget(
      Paragraph(Text(Line(fmt::format("{} selected of {} files", d.selected_files.size(), d.files.size()),
                          fg(Slot::fg_secondary)))),
      rows[0]);
  if (!d.files.empty()) {
    std::vector<ListItem> items;
    items.reserve(d.files.size());
    for (std::size_t i = 0; i < d.files.size(); ++i) {
      const auto& file = d.files[i];
      // The selection holds indices into d.files, not paths, so sorting or filtering the files
      // without rebuilding it would tick the wrong ones.
      items.emplace_back(Line({Span(d.selected_files.contains(i) ? "[x] " : "[ ] ", fg(Slot::fg_primary)),
                               Span(text::truncate_path_for_display(display_path(file.relative_path), 45),
                                    fg(Slot::fg_primary)),
                               Span(" (" + format_size(file.size_bytes) + ")", fg(Slot::fg_secondary))}));
    }
    // Rendering may update the list state, and the context is const, so a copy is passed. Any
    // change to it is dropped when this function returns.
    ListState state = d.list;
    frame.render_stateful_widget(
        List(std::move(items)).highlight_style(on(Slot::fg_on_accent, Slot::accent)).highlight_symbol("> "), rows[1],
        state);
  }
  // The refusal of an empty selection takes the preview's place.
  if (d.error) {
    frame.render_widget(Paragraph(Text(status_line(*d.error, Slot::danger))), rows[2]);
    return;
  }
  // The bound is checked because the selected index and the files are stored apart, and an index
  // past the end must not be read.
  if (d.list.selected && *d.list.selected < d.files.size()) {
    const std::string& preview = d.files[*d.list.selected].preview;
    // One row for each line of the file, as it reads.
    frame.render_widget(
        Paragraph(Text::raw(preview.empty() ? "(empty file)" : preview, fg(Slot::fg_secondary))).wrap(Wrap{.trim = true}),
        rows[2]);
  }
}

void draw_method_step(Frame& frame, Rect inner, const ObsidianImportContext& d) {
  struct Method {
    std::string_view name;
    std::string_view description;
  };
  constexpr std::array<Method, 2> methods{{
      {"[i] Inject Frontmatter", "UUID added to YAML frontmatter. Tracked even if renamed/moved."},
      {"[h] HTML Comment", "UUID in invisible comment. Best for README files."},
  }};
  std::vector<Line> lines;
  for (std::size_t i = 0; i < methods.size(); ++i) {
    // Exactly one method is chosen whatever the flag holds: when it is false, row 0 compares false
    // with false and matches; when it is true, only row 1 does.
    const bool chosen = (i == 1) == d.html_comment_method;
    const Style head = fg(chosen ? Slot::accent : Slot::fg_primary);
    lines.emplace_back(std::vector<Span>{Span(chosen ? " ● " : " ○ ", head), Span(std::string(methods[i].name), head)});
    lines.emplace_back("    " + std::string(methods[i].description), fg(Slot::fg_secondary));
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

void draw_options_step(Frame& frame, Rect inner, const ObsidianImportContext& d) {
  struct Option {
    std::string_view name;
    std::string_view description;
    bool on;
  };
  // The order is part of the contract with d.option, which is an index into this array; moving a
  // row here changes which one is highlighted.
  const std::array<Option, 3> options{{
      {"Convert wiki links", "Convert [[wiki links]] to standard markdown", d.convert_wiki_links},
      {"Preserve structure", "Keep folder hierarchy as directories", d.preserve_structure},
      {"Import in-place", "Modify vault files (otherwise copy)", d.import_in_place},
  }};
  const auto rows = split(inner, Direction::Vertical, {Constraint::length(4), Constraint::min(2)});
  std::vector<Line> lines;
  for (std::size_t i = 0; i < options.size(); ++i) {
    // Only the box and the name are highlighted, while the description keeps its own colour. An
    // index of 3 or more highlights nothing.
    const Style head = i == d.option ? on(Slot::fg_on_accent, Slot::accent) : fg(Slot::fg_primary);
    lines.emplace_back(std::vector<Span>{
        Span(fmt::format(" {} {}: ", options[i].on ? "[x]" : "[ ]", options[i].name), head),
        Span(std::string(options[i].description), fg(Slot::fg_secondary))});
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), rows[0]);
  // A refused start says why in place of the note.
  frame.render_widget(
      Paragraph(Text(d.error ? status_line(*d.error, Slot::danger)
                             : Line("Files are tracked using your selected metadata method (Frontmatter or HTML "
                                    "Comment).",
                                    fg(Slot::fg_secondary)))),
      rows[1]);
}

// Without a result it says only that the import completed. With one, the success line is shown
// even for zero files, while the warning, failure and conversion lines appear only when they have
// something to count.
void draw_result_step(Frame& frame, Rect inner, const ObsidianImportContext& d) {
  std::vector<Line> lines;
  if (!d.result) {
    lines.emplace_back("Import completed.", fg(Slot::fg_primary));
  } else {
    const auto& r = *d.result;
    lines.push_back(status_line(fmt::format("Successfully imported: {} files", r.success_count), Slot::success));
    if (r.warning_count != 0) {
      lines.push_back(status_line(fmt::format("Warnings: {} files", r.warning_count), Slot::warning));
    }
    if (!r.errors.empty()) lines.push_back(status_line(fmt::format("Failed: {} files", r.errors.size()), Slot::danger));
    lines.emplace_back();
    if (r.links_converted != 0 || r.embeds_converted != 0) {
      lines.emplace_back(fmt::format("Converted {} wiki links, {} embeds", r.links_converted, r.embeds_converted),
                         fg(Slot::fg_secondary));
    }
    // At most three warnings are spelled out, to keep the text short; with five, the last two show
    // only in the count above. The loop goes by the size of the list and not by warning_count, so
    // it cannot run past the end if the two differ.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, r.warnings.size()); ++i) {
      const auto& [path, message] = r.warnings[i];
      lines.emplace_back(fmt::format("  {}: {}", text::truncate_path_for_display(path, 24),
                                     text::truncate_with_ellipsis(message, 30)),
                         fg(Slot::warning));
    }
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

}  // namespace

// Whole units, rounded down: 1023 gives "1023 B", 2047 gives "1 KB" and 1048576 gives "1 MB".
// There is no larger unit, so 5 GiB reads "5120 MB".
std::string format_size(std::uint64_t bytes) {
  if (bytes <= 1023) return fmt::format("{} B", bytes);
  if (bytes <= 1048575) return fmt::format("{} KB", bytes / 1024);
  return fmt::format("{} MB", bytes / 1048576);
}

void draw(Frame& frame, Rect area, const ObsidianImportContext& dialog) {
  // Both arrays have six entries, so a step above 5 is shown as the result step and cannot index
  // past them.
  const std::uint8_t step = std::min<std::uint8_t>(dialog.step, 5);
  const Style border = fg(Slot::text_tertiary);
  const Rect inner = chrome::draw_frame(
      frame, area,
      {.title_line = Line(std::string(kTitles[step]), border),
       .width = 70,
       .height = kHeights[step],
       .hints = step == 4 ? std::nullopt : std::optional<Line>(hints_of(step).aligned(Alignment::Left)),
       .border_style = border,
       .title_alignment = Alignment::Left});
  // Works on the limited step, so the default is reached only for step 5, the result.
  switch (step) {
    case 0:
      draw_vault_step(frame, inner, dialog);
      return;
    case 1:
      draw_files_step(frame, inner, dialog);
      return;
    case 2:
      draw_method_step(frame, inner, dialog);
      return;
    case 3:
      draw_options_step(frame, inner, dialog);
      return;
    case 4:
      // The count is that of the selection, not of files already done, so it stays the same while
      // the import runs unless the selection changes.
      frame.render_widget(Paragraph(Text(std::vector<Line>{
                                        Line(fmt::format("Importing {} files from Obsidian vault...",
                                                         dialog.selected_files.size())),
                                        Line(), Line("Please wait.")},
                                                    fg(Slot::fg_primary)))
                              .alignment(Alignment::Center),
                          inner);
      return;
    default:
      draw_result_step(frame, inner, dialog);
      return;
  }
}

}  // namespace mw::tui::views::dialog::obsidian_import
