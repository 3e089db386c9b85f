/*
 * Hands a Qt string view to the line-splitting model as UTF-16 units and narrows the start offsets
 * it returns to int, with a negative limit taken as zero.
 */
#include "desktop/views/editor/raw_text_pieces.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "desktop/models/line_pieces.hpp"

namespace mw::views::editor::raw_text_pieces {

std::vector<int> piece_starts(QStringView line, int longer_than) {
  const std::u16string_view units(reinterpret_cast<const char16_t*>(line.utf16()),
                                  static_cast<std::size_t>(line.size()));
  const std::vector<std::size_t> starts =
      models::line_pieces::piece_starts(units, static_cast<std::size_t>(std::max(0, longer_than)));
  return {starts.begin(), starts.end()};
}

}  // namespace mw::views::editor::raw_text_pieces
