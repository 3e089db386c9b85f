/*
 * Builds and drops the highlights and preview rows kept with a note, and sets the look of its text
 * area. The cache is created on first use and hangs on the editor item. The refresh functions fill
 * it before a drawing, and `kept_preview_rows` and `append_line_spans` then read it without
 * building anything. None of them compares the text with what was cached, so the cache must be
 * dropped whenever the text changes.
 */
#include "tui/context/editor_caches.hpp"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "tui/markdown/preview.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/wrap.hpp"

namespace mw::tui {
namespace {

namespace hl = markdown::highlighter;

// Creates the cache if there is none; functions that only read or drop test the pointer instead.
HighlightCache& cache_of(EditorItem& editor) {
  if (!editor.highlights) editor.highlights = std::make_shared<HighlightCache>();
  return *editor.highlights;
}

Color color(theme::Slot slot) { return (*theme::CURRENT_THEME_PTR)[slot]; }

// The parse behind a long note's preview takes far more than the preview
// keeps, in blocks the allocator holds on to once they are free: they go
// back to the system once it is made, and again once it is let go.
void give_back_free_memory() noexcept { malloc_trim(0); }

}  // namespace

// In 10 rows, cursor row 9 still gives 0 and row 10 gives 1. With a height of 0 the answer is the
// cursor row itself.
std::size_t first_visible_line(std::size_t cursor_row, std::size_t height) noexcept {
  if (cursor_row < height) return 0;
  return cursor_row - (height == 0 ? 0 : height - 1);
}

// The text is read only for the first build; later calls just move the view.
void refresh_highlights(EditorItem& editor, std::size_t top, std::size_t height) {
  HighlightCache& cache = cache_of(editor);
  if (!cache.highlights) {
    cache.highlights = hl::NoteHighlights::build(editor.textarea.text(), top, height);
  }
  cache.highlights->follow_view(top, height);
}

void append_line_spans(const hl::NoteHighlights* highlights, std::size_t row, std::string_view text,
                       std::vector<Span>& out) {
  // No highlights and a line without spans come to the same thing: an empty range, so the plain
  // text.
  const auto spans = highlights ? highlights->spans_of(row) : std::span<const hl::HighlightSpan>{};
  if (spans.empty()) {
    out.emplace_back(text);
    return;
  }
  for (Span& piece : hl::build_styled_spans(text, spans)) out.push_back(std::move(piece));
}

HighlightCache::Preview render_preview_rows(std::string_view text, std::uint16_t width) {
  HighlightCache::Preview preview{.width = width, .rows = {}};
  const std::function<void(const Line&)> keep = [&](const Line& row) { preview.rows.push(row); };
  // Half the pane at most for the nesting, so that every line's own text
  // starts on its first row.
  markdown::preview::render_preview_lines(text, width / 2,
                                          [&](Line&& line) { wrap_line_rows(line, width, false, keep); });
  preview.rows.shrink_to_fit();
  return preview;
}

void refresh_preview(EditorItem& editor, std::uint16_t width) {
  HighlightCache& cache = cache_of(editor);
  if (!cache.preview || cache.preview->width != width) {
    // The old rows are freed before the new ones are made, so that both are never held at once.
    cache.preview.reset();
    cache.preview = render_preview_rows(editor.textarea.text(), width);
    give_back_free_memory();
  }
}

void drop_preview(EditorItem& editor) noexcept {
  // `Context::fit` calls this for each editor not previewed at every drawing; returning early
  // keeps the trim to the times when something was freed.
  if (!editor.highlights || !editor.highlights->preview) return;
  editor.highlights->preview.reset();
  give_back_free_memory();
}

// The pointer goes into the cache and holds only until the preview is dropped or rendered again.
const PackedLines* kept_preview_rows(const EditorItem& editor, std::uint16_t width) {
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
    // Set back explicitly, or the text area would keep the styles of the mode it was in before.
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
