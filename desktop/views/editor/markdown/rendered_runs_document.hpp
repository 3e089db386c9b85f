#pragma once

// Rendered inline markdown as a text document the rendered editor can show:
// the displayed text inserted run by run as plain characters, each with its
// run's format. Nothing is read as HTML, so a note's "<b>x</b>" shows those
// eight characters. The document starts with an empty undo history: the
// user's edits are the first steps in it. GUI thread.

#include <QTextDocument>

#include "core/markdown/inline_rendering.hpp"
#include "desktop/views/editor/markdown/text_formats.hpp"
#include "desktop/views/kit/theme.hpp"

namespace mw::views::editor {

// Replaces the whole content of `document` with the runs.
void fill_with_runs(QTextDocument& document, const markdown::RenderedInline& rendered, const TextFaces& faces,
                    const kit::ThemeColorSet& colors);

class RenderedRunsDocument final : public QTextDocument {
  Q_OBJECT

 public:
  RenderedRunsDocument(const markdown::RenderedInline& rendered, const TextFaces& faces,
                       const kit::ThemeColorSet& colors, QObject* parent = nullptr);
};

}  // namespace mw::views::editor
