#pragma once

// The markdown note the editor benchmarks open: one section of headings,
// prose with emphasis, links and code, a task list, a fenced block, a
// quote and a table, repeated to the length asked for.

#include <cstddef>
#include <string>
#include <vector>

namespace mw::tui::bench {

// The section's lines, `count` of them in all; the first line of each
// section carries its number.
[[nodiscard]] std::vector<std::string> markdown_note_lines(std::size_t count);

// The lines joined with "\n", no line feed at the end.
[[nodiscard]] std::string joined_lines(const std::vector<std::string>& lines);

// Where the section's first line of prose is (a line of ordinary text
// that typing and deleting a character leave ordinary).
inline constexpr std::size_t kProseLineInSection = 2;
inline constexpr std::size_t kSectionLines = 21;

}  // namespace mw::tui::bench
