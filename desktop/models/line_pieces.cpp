/*
 * Cuts a long line front to back, each cut starting the search for the next. A cut after a space
 * is preferred, then any allowed place, and the rest stays whole once it fits or no place is left.
 */
#include "desktop/models/line_pieces.hpp"

#include <optional>

namespace mw::models::line_pieces {
namespace {

// How far back from a piece's length a space is looked for.
constexpr std::size_t look_back = 512;

bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool can_start_at(std::u16string_view line, std::size_t at) {
  if (at == 0 || at >= line.size()) return false;
  return !is_low_surrogate(line[at]) && line[at - 1] != u'\r';
}

}  // namespace

std::vector<std::size_t> piece_starts(std::u16string_view line, std::size_t longer_than) {
  std::vector<std::size_t> starts;
  if (line.size() <= longer_than) return starts;
  std::size_t start = 0;
  // 20000 letters without a space are cut at 8192 and 16384; the last 3616 stay.
  while (line.size() - start > piece_length) {
    const std::size_t end = start + piece_length;
    std::optional<std::size_t> cut;
    // A space at offset 8100 gives the cut 8101, so the space ends its piece. look_back must stay
    // below piece_length, or this could reach behind start.
    for (std::size_t at = end; at > end - look_back; --at) {
      if (line[at - 1] == u' ' && can_start_at(line, at)) {
        cut = at;
        break;
      }
    }
    for (std::size_t at = end; !cut && at > start + 1; --at) {
      if (can_start_at(line, at)) cut = at;
    }
    // No place to cut, as in a long run of CRs: the rest remains one piece.
    if (!cut) break;
    starts.push_back(*cut);
    start = *cut;
  }
  return starts;
}

}  // namespace mw::models::line_pieces
