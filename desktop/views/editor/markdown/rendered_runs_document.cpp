/*
 * Fills a text document from rendered markdown by inserting each run's slice of the text through
 * one cursor, in the format made for the run's style; the class does so once, in its constructor.
 */
#include "desktop/views/editor/markdown/rendered_runs_document.hpp"

#include <QString>
#include <QTextCursor>

#include <algorithm>

namespace mw::views::editor {

void fill_with_runs(QTextDocument& document, const markdown::RenderedInline& rendered, const TextFaces& faces,
                    const kit::ThemeColorSet& colors) {
  // Building is not an edit of the user's: it leaves no undo steps.
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.clear();
  QTextCursor cursor(&document);
  const std::u16string_view text = rendered.text;
  for (const markdown::InlineRun& run : rendered.runs) {
    // Ranges are cut to the text, so substr cannot throw: with 10 characters, 8 to 14 inserts 8 to
    // 10, and 12 to 14 becomes 10 to 10 and is skipped.
    const std::size_t begin = std::min(run.range.begin, text.size());
    const std::size_t end = std::clamp(run.range.end, begin, text.size());
    if (begin == end) continue;
    const std::u16string_view piece = text.substr(begin, end - begin);
    cursor.insertText(QString::fromUtf16(piece.data(), static_cast<qsizetype>(piece.size())),
                      char_format_for(run.style, faces, colors));
  }
  document.setUndoRedoEnabled(undo);
  document.setModified(false);
}

RenderedRunsDocument::RenderedRunsDocument(const markdown::RenderedInline& rendered, const TextFaces& faces,
                                           const kit::ThemeColorSet& colors, QObject* parent)
    : QTextDocument(parent) {
  fill_with_runs(*this, rendered, faces, colors);
}

}  // namespace mw::views::editor
