/*
 * Fills and reads the cache that hangs on an editor item, creating it on first need. Highlights
 * are built once and then follow the view; preview rows are kept for one width. Neither is
 * compared with the text, so whoever edits the note must drop the cache before these functions run
 * again.
 */
#include "tui/views/body/notebook/editor_caches.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "tui/markdown/preview.hpp"
#include "tui/toolkit/wrap.hpp"

namespace mw::tui::views::body::notebook::editor {
namespace {

namespace hl = markdown::highlighter;

HighlightCache& cache_of(EditorItem& editor) {
  if (!editor.highlights) editor.highlights = std::make_shared<HighlightCache>();
  return *editor.highlights;
}

}  // namespace

void refresh_highlights(EditorItem& editor, std::size_t top, std::size_t height) {
  HighlightCache& cache = cache_of(editor);
  if (!cache.highlights) {
    cache.highlights = hl::NoteHighlights::build(editor.textarea.text(), top, height);
  }
  // A fresh build goes through here too, so both paths end on the same view.
  cache.highlights->follow_view(top, height);
}

void append_line_spans(const EditorItem& editor, std::size_t row, std::string_view text, std::vector<Span>& out) {
  const auto spans = editor.highlights && editor.highlights->highlights ? editor.highlights->highlights->spans_of(row)
                                                                         : std::span<const hl::HighlightSpan>{};
  if (spans.empty()) {
    out.emplace_back(text);
    return;
  }
  for (Span& piece : hl::build_styled_spans(text, spans)) out.push_back(std::move(piece));
}

const std::vector<Line>& preview_rows(EditorItem& editor, std::uint16_t width) {
  HighlightCache& cache = cache_of(editor);
  // Just the width is tested: asked for 80 twice, the rows are reused; asked for 60 next, they are
  // rendered and replaced, which ends references returned earlier.
  if (!cache.preview || cache.preview->width != width) {
    const Text rendered = markdown::preview::render_preview(editor.textarea.text());
    HighlightCache::Preview preview{.width = width, .rows = {}, .style = rendered.style};
    for (const Line& line : rendered.lines) {
      for (Line& row : wrap_line(line, width, false)) preview.rows.push_back(std::move(row));
    }
    cache.preview = std::move(preview);
  }
  return cache.preview->rows;
}

}  // namespace mw::tui::views::body::notebook::editor
