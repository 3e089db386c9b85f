#include "desktop/views/editor/raw_text_pieces.hpp"

#include <QChar>

namespace mw::views::editor::raw_text_pieces {
namespace {

// How far back from a piece's length a space is looked for.
constexpr int kLookBack = 512;

bool can_start_at(QStringView line, qsizetype at) {
  if (at <= 0 || at >= line.size()) return false;
  return !QChar::isLowSurrogate(line.at(at).unicode()) && line.at(at - 1) != QLatin1Char('\r');
}

}  // namespace

std::vector<int> piece_starts(QStringView line, int longer_than) {
  std::vector<int> starts;
  if (line.size() <= longer_than) return starts;
  qsizetype start = 0;
  while (line.size() - start > kPieceLength) {
    const qsizetype end = start + kPieceLength;
    qsizetype cut = -1;
    for (qsizetype at = end; at > end - kLookBack; --at) {
      if (line.at(at - 1) == QLatin1Char(' ') && can_start_at(line, at)) {
        cut = at;
        break;
      }
    }
    for (qsizetype at = end; cut < 0 && at > start + 1; --at) {
      if (can_start_at(line, at)) cut = at;
    }
    if (cut < 0) break;
    starts.push_back(static_cast<int>(cut));
    start = cut;
  }
  return starts;
}

}  // namespace mw::views::editor::raw_text_pieces
