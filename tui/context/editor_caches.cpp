#include "tui/context/editor_caches.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include "tui/markdown/preview.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/wrap.hpp"

namespace mw::tui {
namespace {

namespace hl = markdown::highlighter;

HighlightCache& cache_of(EditorItem& editor) {
  if (!editor.highlights) editor.highlights = std::make_shared<HighlightCache>();
  return *editor.highlights;
}

Color color(theme::Slot slot) { return (*theme::CURRENT_THEME_PTR)[slot]; }

}  // namespace

std::size_t first_visible_line(std::size_t cursor_row, std::size_t height) noexcept {
  if (cursor_row < height) return 0;
  return cursor_row - (height == 0 ? 0 : height - 1);
}

void refresh_highlights(EditorItem& editor, std::size_t top, std::size_t height) {
  HighlightCache& cache = cache_of(editor);
  if (!cache.highlights) {
    cache.highlights = hl::NoteHighlights::build(editor.textarea.text(), top, height);
  }
  cache.highlights->follow_view(top, height);
}

void append_line_spans(const hl::NoteHighlights* highlights, std::size_t row, std::string_view text,
                       std::vector<Span>& out) {
  const auto spans = highlights ? highlights->spans_of(row) : std::span<const hl::HighlightSpan>{};
  if (spans.empty()) {
    out.emplace_back(text);
    return;
  }
  for (Span& piece : hl::build_styled_spans(text, spans)) out.push_back(std::move(piece));
}

HighlightCache::Preview render_preview_rows(std::string_view text, std::uint16_t width) {
  // Half the pane at most for the nesting, so that every line's own text
  // starts on its first row.
  const Text rendered = markdown::preview::render_preview(text, width / 2);
  HighlightCache::Preview preview{.width = width, .rows = {}, .style = rendered.style};
  for (const Line& line : rendered.lines) {
    for (Line& row : wrap_line(line, width, false)) preview.rows.push_back(std::move(row));
  }
  return preview;
}

void refresh_preview(EditorItem& editor, std::uint16_t width) {
  HighlightCache& cache = cache_of(editor);
  if (!cache.preview || cache.preview->width != width)
    cache.preview = render_preview_rows(editor.textarea.text(), width);
}

const std::vector<Line>* kept_preview_rows(const EditorItem& editor, std::uint16_t width) {
  if (!editor.highlights || !editor.highlights->preview || editor.highlights->preview->width != width) return nullptr;
  return &editor.highlights->preview->rows;
}

bool is_editor_mode(NotebookMode mode) noexcept {
  return mode.kind == NotebookModeKind::EditorNormal || mode.kind == NotebookModeKind::EditorInsert;
}

void configure_editor_styles(TextArea& text_area, NotebookMode mode, bool show_line_numbers) {
  const Style accent = fg(color(theme::Slot::fg_on_accent)).patch(bg(color(theme::Slot::accent)));
  if (is_editor_mode(mode)) {
    text_area.set_cursor_style(accent);
    text_area.set_cursor_line_style(add(Modifier::Underlined));
  } else {
    text_area.set_cursor_style({});
    text_area.set_cursor_line_style({});
  }
  text_area.set_selection_style(accent);
  if (show_line_numbers) {
    text_area.set_line_number_style(fg(color(theme::Slot::fg_dim)));
  } else {
    text_area.remove_line_number();
  }
}

}  // namespace mw::tui
