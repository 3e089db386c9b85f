/*
 * Cuts a diff's text at each newline and types every piece by its first character, which is
 * dropped when it is a marker.
 */
#include "desktop/views/windows/history/diff_parse.hpp"

namespace mw::views::history {
namespace diff_parse {

DiffLine classified(std::string_view piece) {
  if (piece.starts_with('+')) return {DiffLineType::addition, std::string(piece.substr(1))};
  if (piece.starts_with('-')) return {DiffLineType::deletion, std::string(piece.substr(1))};
  if (piece.starts_with(' ')) return {DiffLineType::unchanged, std::string(piece.substr(1))};
  // A piece without a marker, such as an empty one or "@@ -1 +1 @@", is kept whole.
  return {DiffLineType::unchanged, std::string(piece)};
}

}  // namespace diff_parse

std::vector<DiffLine> parse_diff_lines(std::string_view text) {
  std::vector<DiffLine> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // The rest after the last newline counts even when empty: "+a\n" gives an addition "a", then
      // an unchanged "".
      lines.push_back(diff_parse::classified(text.substr(start)));
      return lines;
    }
    lines.push_back(diff_parse::classified(text.substr(start, end - start)));
    start = end + 1;
  }
}

}  // namespace mw::views::history
