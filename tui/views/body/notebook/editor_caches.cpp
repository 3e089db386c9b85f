#include "tui/views/body/notebook/editor_caches.hpp"

#include <memory>

#include "tui/toolkit/wrap.hpp"

namespace mw::tui::views::body::notebook::editor {
namespace {

HighlightCache& cache_of(EditorItem& editor) {
  if (!editor.highlights) editor.highlights = std::make_shared<HighlightCache>();
  return *editor.highlights;
}

// The rendered markdown, one line per rendered line.
std::vector<Line> rendered(const TextArea& text) {
  std::vector<Line> lines;
  lines.reserve(text.line_count());
  for (std::size_t i = 0; i < text.line_count(); ++i) lines.emplace_back(std::string(text.line(i)));
  return lines;
}

}  // namespace

void refresh_highlights(EditorItem&, std::size_t, std::size_t) {}

void append_line_spans(const EditorItem&, std::size_t, std::string_view text, std::vector<Span>& out) {
  out.emplace_back(text);
}

const std::vector<Line>& preview_rows(EditorItem& editor, std::uint16_t width) {
  HighlightCache& cache = cache_of(editor);
  if (!cache.preview || cache.preview->width != width) {
    HighlightCache::Preview preview{.width = width, .rows = {}};
    for (const Line& line : rendered(editor.textarea)) {
      for (Line& row : wrap_line(line, width, false)) preview.rows.push_back(std::move(row));
    }
    cache.preview = std::move(preview);
  }
  return cache.preview->rows;
}

}  // namespace mw::tui::views::body::notebook::editor
