/*
 * Draws the dialog that offers the ways of adding or updating the chosen files. The number of
 * files steers the layout: exactly one file adds the mirror row, its key hint and four rows of
 * height, while any other count leaves them out. draw builds the hints first, because the frame
 * needs them, then splits the area the frame returns into a header and the list of methods.
 * Selection and project path come from the dialog context.
 */
#include "tui/views/dialog/add_method.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "core/error/os_error.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::add_method {
namespace {

using chrome::fg;
using tui::theme::Slot;

struct MethodRow {
  std::string_view label;
  std::array<std::string_view, 2> lines;
};

// Rows are addressed by position: dialog.selected is compared with the index, row 3 gets the
// project path appended, and row 4 is dropped unless there is exactly one file. Reordering the
// table means changing those numbers in draw too.
constexpr std::array<MethodRow, 5> kRows{{
    {" [i] Inject Frontmatter", {"     UUID added to file.", "     Tracked even if renamed/moved."}},
    {" [h] HTML Comment", {"     UUID in invisible comment.", "     Best for README files."}},
    {" [t] Add to User TOML", {"     Path added to ~/.marblewick/", "     Tracking lost if file moved."}},
    {" [p] Add to Project TOML", {"     Path added to project config.", "     Tracking lost if file moved."}},
    {" [m] Create Mirror", {"     One-way sync to target path.", "     Does NOT track file in Marblewick."}},
}};

}  // namespace

void draw(Frame& frame, Rect area, const AddMethodDialogContext& dialog) {
  const bool one = dialog.files.size() == 1;
  // These hints are wider than the 53 columns inside the border of a 55-wide frame. The first four
  // take 14 + 14 + 10 + 8 = 46, and "t User" would make 54, so draw_frame moves the first row
  // inside and leaves the rest on the border.
  std::vector<chrome::KeyHint> hints{{"j/k", "Navigate"}, {"Enter", "Select"}, {"i", "Inject"},
                                     {"h", "HTML"},       {"t", "User"},       {"p", "Project"}};
  if (one) hints.push_back({"m", "Mirror"});
  hints.push_back({"Esc", "Cancel"});
  const Rect inner = chrome::draw_frame(frame, area,
                                        {.title = dialog.is_update ? "Update Files" : "Add Files",
                                         .width = 55,
                                         .height = static_cast<std::uint16_t>(one ? 28 : 24),
                                         .hints = chrome::key_hints(std::span<const chrome::KeyHint>(hints)),
                                         .title_alignment = Alignment::Left});
  const auto parts =
      split(inner, Direction::Vertical, {Constraint::length(2), Constraint::length(static_cast<std::uint16_t>(one ? 23 : 19))});

  const std::string header = dialog.is_update ? fmt::format("Updating {} file(s)", dialog.files.size())
                                              : fmt::format("Adding {} file(s) to Marblewick", dialog.files.size());
  frame.render_widget(Paragraph(Text(Line(header))).alignment(Alignment::Center).wrap(Wrap{.trim = true}), parts[0]);

  const std::size_t rows = one ? 5 : 4;
  const std::size_t highlighted = std::min<std::size_t>(dialog.selected, 4);
  std::vector<Line> lines;
  for (std::size_t row = 0; row < rows; ++row) {
    const bool on = row == highlighted;
    lines.emplace_back(std::vector<Span>{Span(on ? ">" : " ", fg(Slot::accent)),
                                         Span(std::string(kRows[row].label), fg(on ? Slot::accent : Slot::fg_secondary))});
    for (const std::string_view further : kRows[row].lines) lines.emplace_back(std::string(further), fg(Slot::fg_secondary));
    if (row == 3) {
      // The path is shortened from the front, so its end, which tells projects apart, stays
      // readable.
      const std::string project = dialog.project_config
                                      ? text::truncate_with_leading_ellipsis(display_path(*dialog.project_config), 35)
                                      : "(no project detected)";
      lines.emplace_back("     " + project, fg(Slot::text_tertiary));
    }
    // Blank lines go between methods but not after the last: five methods give 5 × 3 lines, the
    // project line and 4 blanks, 20 in all; four give 16.
    if (row + 1 < rows) lines.emplace_back();
  }
  // Trimming stays off because the indentation of the description lines is made of leading spaces.
  frame.render_widget(Paragraph(Text(std::move(lines))).wrap(Wrap{.trim = false}), parts[1]);
}

}  // namespace mw::tui::views::dialog::add_method
