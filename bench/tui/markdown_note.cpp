/*
 * Builds a note of an exact line count by cycling through one fixed section, so equal counts give
 * equal notes.
 */
#include "bench/tui/markdown_note.hpp"

#include <array>
#include <string_view>

namespace mw::tui::bench {
namespace {

// Too few entries would still compile, with empty lines filling the end, so keep kSectionLines and
// kProseLineInSection in step with edits.
constexpr std::array<std::string_view, kSectionLines> kSection{
    "## Section",
    "",
    "Some *emphasised* prose with **strong** words, `inline code` and a [link](https://example.com/page).",
    "It runs on over a second line, with ~~struck~~ text and an entity &amp; a few more words to fill it.",
    "",
    "- [ ] a task still to do",
    "- [x] a task that is done",
    "- a plain item with **bold** text",
    "  - a nested item",
    "",
    "```cpp",
    "int main() { return 0; }",
    "```",
    "",
    "> A quoted line with *emphasis*",
    "> and a second one.",
    "",
    "| name | value |",
    "|------|-------|",
    "| a    | 1     |",
    "",
};

}  // namespace

std::vector<std::string> markdown_note_lines(std::size_t count) {
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; lines.size() < count; ++i) {
    std::string line(kSection[i % kSection.size()]);
    // Sections count from 0: with 1,000 lines, index 987 starts "## Section 47", which is cut
    // after 13 lines.
    if (i % kSection.size() == 0) line += " " + std::to_string(i / kSection.size());
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Feeds go between lines, so an empty list gives an empty text.
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace mw::tui::bench
