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

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// The window is parsed again when the view comes within the slack of
// either edge; near the start of a note that is every pass.
void follow_view(HighlightCache::Incremental& window, std::size_t top, std::size_t height) {
  const std::size_t bottom = saturating_add(top, height);
  const std::size_t lower = window.region_end < kWindowSlack ? 0 : window.region_end - kWindowSlack;
  if (top >= saturating_add(window.region_start, kWindowSlack) && bottom <= lower) return;
  const std::size_t start = top < kWindowMargin ? 0 : top - kWindowMargin;
  const std::size_t end = std::min(saturating_add(bottom, kWindowMargin), window.line_count);
  window.highlights = hl::IncrementalHighlights::parse_region(window.text, start, end);
  window.region_start = start;
  window.region_end = end;
}

const std::vector<hl::HighlightSpan>* spans_of(const HighlightCache& cache, std::size_t row) {
  if (const auto* full = std::get_if<HighlightCache::Full>(&cache.highlights)) {
    return row < full->lines.size() ? &full->lines[row] : nullptr;
  }
  if (const auto* window = std::get_if<HighlightCache::Incremental>(&cache.highlights)) {
    if (row < window->region_start || row >= window->region_end) return nullptr;
    const std::size_t k = row - window->region_start;
    return k < window->highlights.size() ? &window->highlights[k] : nullptr;
  }
  return nullptr;
}

}  // namespace

void refresh_highlights(EditorItem& editor, std::size_t top, std::size_t height) {
  HighlightCache& cache = cache_of(editor);
  if (std::holds_alternative<std::monostate>(cache.highlights)) {
    std::string text = editor.textarea.text();
    if (editor.textarea.line_count() <= kWholeDocumentLines) {
      cache.highlights = hl::DocumentHighlights::parse(text);
    } else {
      cache.highlights = hl::IncrementalHighlights(std::move(text), top, height);
    }
  }
  if (auto* window = std::get_if<HighlightCache::Incremental>(&cache.highlights)) follow_view(*window, top, height);
}

void append_line_spans(const EditorItem& editor, std::size_t row, std::string_view text, std::vector<Span>& out) {
  const std::vector<hl::HighlightSpan>* spans = editor.highlights ? spans_of(*editor.highlights, row) : nullptr;
  if (spans == nullptr || spans->empty()) {
    out.emplace_back(text);
    return;
  }
  for (Span& piece : hl::build_styled_spans(text, *spans)) out.push_back(std::move(piece));
}

const std::vector<Line>& preview_rows(EditorItem& editor, std::uint16_t width) {
  HighlightCache& cache = cache_of(editor);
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
