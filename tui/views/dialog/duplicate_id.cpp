/*
 * Draws the dialog for two files that claim the same ID: an explanation with the ID and both paths
 * above, three choices with the current one highlighted below. The fixed sizes, the explanation
 * and the choice table fit together, so a change to one of them usually needs a change to the
 * others. The selection comes from the dialog's context and is only read here.
 */
#include "tui/views/dialog/duplicate_id.hpp"

#include <algorithm>
#include <vector>

#include "core/error/os_error.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::duplicate_id {
namespace {

using chrome::fg;
using tui::theme::Slot;

constexpr std::uint16_t kWidth = 65;
// Borders and padding take 4 rows, leaving 18: 7 for the explanation and 11 for the choices.
constexpr std::uint16_t kHeight = 22;
// The explanation has six lines; when none of them wraps, the seventh row separates it from the
// choices.
constexpr std::uint16_t kExplanationRows = 7;

// One option: its heading and the two lines that explain it.
struct Choice {
  std::string_view title;
  std::string_view first;
  std::string_view second;
};

// The position is the option number the dialog's context holds, so the order must match what
// handles the choice. The spaces at the start of each text are its indent.
constexpr Choice kChoices[] = {
    {" Fix displaced file", "   Generate new UUID for the file that lost its mapping.",
     "   The other file keeps the original ID."},
    {" Fix current owner", "   Generate new UUID for the file that took the ID.",
     "   Restore original mapping for displaced file."},
    {" Ignore", "   Leave both files as-is.", "   One file has the ID, other loses its mapping."},
};

// Three rows per choice and a blank row between choices make 9 + 2 = 11 rows. A number past the
// last choice highlights none.
std::vector<Line> choice_lines(std::uint8_t selected) {
  std::vector<Line> lines;
  for (std::size_t i = 0; i < std::size(kChoices); ++i) {
    const bool chosen = i == selected;
    const Choice& choice = kChoices[i];
    if (i > 0) lines.emplace_back();
    Line title(std::vector<Span>{Span(chosen ? ">" : " ", fg(Slot::accent)),
                                 Span(choice.title, fg(chosen ? Slot::accent : Slot::fg_secondary))});
    // Tied to the first position, not to the text, so reordering the table moves the
    // recommendation.
    if (i == 0) title.spans.emplace_back(" (Recommended)", fg(Slot::text_tertiary));
    lines.push_back(std::move(title));
    lines.emplace_back(std::string(choice.first), fg(Slot::fg_secondary));
    lines.emplace_back(std::string(choice.second), fg(Slot::fg_secondary));
  }
  return lines;
}

}  // namespace

// Turns the path into displayable text first, then shortens that text to the limit of 50.
std::string truncate_path(const std::filesystem::path& path) {
  return text::truncate_path_for_display(display_path(path), 50);
}

void draw(Frame& frame, Rect area, const DuplicateIdDialogContext& dialog) {
  const Line title(std::vector<Span>{Span(" "), Span("\u26A0", fg(Slot::warning)),
                                     Span(" Duplicate ID Detected ", fg(Slot::warning))});
  const Rect inner = chrome::draw_frame(
      frame, area,
      {.title = {},
       .title_line = title,
       .width = kWidth,
       .height = kHeight,
       .hints = chrome::key_hints({{"j/k", "Select"}, {"Enter", "Confirm"}, {"Esc", "Ignore"}})});

  const std::vector<Line> explanation = {
      Line(std::vector<Span>{Span("Two files have the same ID: ", fg(Slot::fg_primary)),
                             Span(text::truncate_with_ellipsis(dialog.duplicate_id, 20), fg(Slot::accent))}),
      Line(),
      Line(std::vector<Span>{Span("Current owner: ", fg(Slot::text_tertiary)),
                             Span(truncate_path(dialog.owner), fg(Slot::fg_primary))}),
      Line(std::vector<Span>{Span("Lost mapping:  ", fg(Slot::text_tertiary)),
                             Span(truncate_path(dialog.displaced), fg(Slot::fg_secondary))}),
      Line(),
      Line("Choose which file should get a new UUID:", fg(Slot::fg_primary)),
  };
  // Keeps the subtraction below from wrapping round in a short terminal: an inner height of 5
  // gives the explanation 5 rows and the choices 0, while the full 18 gives 7 and 11.
  const auto top = std::min(kExplanationRows, inner.height);
  const Rect upper{inner.x, inner.y, inner.width, top};
  const Rect lower{inner.x, static_cast<std::uint16_t>(inner.y + top), inner.width,
                   static_cast<std::uint16_t>(inner.height - top)};
  frame.render_widget(Paragraph(Text(explanation)).wrap({.trim = false}), upper);
  // Trimming is off so that wrapping keeps the indent at the start of the lines.
  frame.render_widget(Paragraph(Text(choice_lines(dialog.option))).wrap({.trim = false}), lower);
}

}  // namespace mw::tui::views::dialog::duplicate_id
