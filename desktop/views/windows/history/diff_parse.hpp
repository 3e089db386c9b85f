#pragma once

// The lines of a line diff text as the diff views colour them. The text is
// split at every line feed (a CR before it stays in its line; the empty
// text is one empty line, and a final line feed makes one more); a line's
// first character alone tells its kind: "+" an addition, "-" a deletion,
// " " unchanged, each without that character, and anything else unchanged
// and whole. Nothing is a header: "+++" and "@@" lines are ordinary lines.

#include <string>
#include <string_view>
#include <vector>

namespace mw::views::history {

enum class DiffLineType { addition, deletion, unchanged };

struct DiffLine {
  DiffLineType type = DiffLineType::unchanged;
  std::string content;

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

[[nodiscard]] std::vector<DiffLine> parse_diff_lines(std::string_view text);

}  // namespace mw::views::history
