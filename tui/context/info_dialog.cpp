/*
 * Turns text into the two-coloured lines of an information dialog and back into plain strings. A
 * label up to and including its ": " takes the secondary colour and the value after it the primary
 * one. Reading a dialog back joins the spans of each line, so the colours are lost but no
 * character is.
 */
#include <string>
#include <vector>

#include "tui/util/text.hpp"
#include "tui/context/dialogs.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui {
namespace {

Style slot(theme::Slot s) { return fg((*theme::CURRENT_THEME_PTR)[s]); }

}  // namespace

std::vector<std::string> InfoDialog::texts() const {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (const Line& line : lines) {
    std::string text;
    for (const Span& span : line.spans) text += span.content;
    out.push_back(std::move(text));
  }
  return out;
}

InfoDialog InfoDialog::from_texts(std::string title, const std::vector<std::string>& lines) {
  InfoDialog dialog{.title = std::move(title), .lines = {}};
  dialog.lines.reserve(lines.size());
  for (const std::string& text : lines) {
    // Only the first ": " splits, so "Path: a: b" becomes "Path: " and "a: b".
    const auto colon = text.find(": ");
    if (colon == std::string::npos) {
      dialog.lines.emplace_back(text, slot(theme::Slot::fg_primary));
      continue;
    }
    dialog.lines.push_back(Line(std::vector<Span>{Span(text.substr(0, colon + 2), slot(theme::Slot::fg_secondary)),
                                                  Span(text.substr(colon + 2), slot(theme::Slot::fg_primary))}));
  }
  return dialog;
}

Line InfoDialog::labelled(std::string_view label, std::size_t width, std::string value) {
  std::string head(label);
  const std::size_t shown = text::char_count(label);
  // A label of 4 characters at width 6 gets 2 spaces; a longer one is kept whole.
  if (shown < width) head.append(width - shown, ' ');
  head += ": ";
  return Line(std::vector<Span>{Span(std::move(head), slot(theme::Slot::fg_secondary)),
                                Span(std::move(value), slot(theme::Slot::fg_primary))});
}

}  // namespace mw::tui
