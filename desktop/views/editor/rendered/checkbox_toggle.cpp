/*
 * Turns a task item's box over by matching the start of the line and rebuilding it around the
 * match. The ticked pattern is tried first, the empty one only when that found nothing, so one
 * call never flips a box twice.
 */
#include "desktop/views/editor/rendered/checkbox_toggle.hpp"

#include <cstddef>
#include <vector>

#include "core/markdown/icu_regex.hpp"

namespace mw::views::editor::rendered {

namespace {

// Group 1: the indentation, the marker and the spaces in front of the box.
const markdown::IcuRegex& checked_checkbox_regex() {
  static const markdown::IcuRegex regex(u"(^\\s*[-*+]\\s*)\\[[xX]\\]");
  return regex;
}

const markdown::IcuRegex& unchecked_checkbox_regex() {
  // The spaces after the marker are optional, so "*[]" matches too and becomes "*[x]".
  static const markdown::IcuRegex regex(u"(^\\s*[-*+]\\s*)(?:\\[ \\]|\\[\\])");
  return regex;
}

// Every match replaced by its group 1 followed by `box`; none when nothing
// matched.
std::optional<std::u16string> checkbox_replaced(const markdown::IcuRegex& regex, std::u16string_view line,
                                                std::u16string_view box) {
  // A pattern that failed to compile counts as no match.
  if (!regex.valid()) return std::nullopt;
  const std::vector<markdown::RegexMatch> matches = regex.find_all(line);
  if (matches.empty()) return std::nullopt;
  std::u16string result;
  std::size_t copied = 0;
  for (const markdown::RegexMatch& match : matches) {
    // For "- [x] buy" the match covers 0 to 5 and group 1 is "- ": the result is "- ", then "[ ]",
    // then the untouched " buy".
    result.append(line.substr(copied, match.whole.begin - copied));
    if (const auto lead = match.group(1)) result.append(line.substr(lead->begin, lead->length()));
    result.append(box);
    copied = match.whole.end;
  }
  result.append(line.substr(copied));
  return result;
}

}  // namespace

std::optional<std::u16string> toggled_checkbox_line(std::u16string_view line) {
  std::optional<std::u16string> toggled = checkbox_replaced(checked_checkbox_regex(), line, u"[ ]");
  if (!toggled) toggled = checkbox_replaced(unchecked_checkbox_regex(), line, u"[x]");
  if (toggled && *toggled == line) return std::nullopt;
  return toggled;
}

}  // namespace mw::views::editor::rendered
