#pragma once

#include <QString>

namespace mw::views::teams {

// `text` without the spaces and tabs at either end; line breaks stay, so a
// text of line breaks alone is not blank.
[[nodiscard]] inline QString without_edge_blanks(const QString& text) {
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  qsizetype first = 0;
  qsizetype end = text.size();
  while (first < end && blank(text[first])) ++first;
  while (end > first && blank(text[end - 1])) --end;
  return text.mid(first, end - first);
}

}  // namespace mw::views::teams
