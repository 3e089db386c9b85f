#pragma once

// What the whole note's pass gives a line, as the formats Qt keeps on a
// block (runs that set nothing left out, neighbours of one format joined).

#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cstddef>

#include "core/markdown/highlighter.hpp"
#include "desktop/views/editor/markdown/text_formats.hpp"

namespace mw::test {

inline QList<QTextLayout::FormatRange> expected_line_formats(const markdown::MarkdownHighlight& highlight,
                                                             std::size_t line, const views::editor::TextFaces& faces,
                                                             const kit::ThemeColorSet& colors) {
  static const QTextCharFormat kNothing;
  QList<QTextLayout::FormatRange> ranges;
  for (const markdown::HighlightRun& run : markdown::runs_in_line(highlight, line)) {
    const QTextCharFormat format = views::editor::char_format_for(run.style, faces, colors);
    if (format == kNothing) continue;
    const auto start = static_cast<int>(run.range.begin);
    const auto length = static_cast<int>(run.range.length());
    if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == start && ranges.back().format == format) {
      ranges.back().length += length;
    } else {
      ranges.append(QTextLayout::FormatRange{start, length, format});
    }
  }
  return ranges;
}

}  // namespace mw::test
