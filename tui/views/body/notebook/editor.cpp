/*
 * Draws the editor pane for one frame from a read-only context: `draw` splits the area into pane
 * and toolbar, builds the surrounding block with its titles, then hands both to the drawer that
 * suits the mode. `fit` goes through the same `pane_of` and `pane_block`, so the sizes it reports
 * before a drawing match what `draw` then uses. Highlights and preview rows are read from the
 * editor when they were kept there; otherwise the drawers build them in a local that ends with the
 * call.
 */
#include "tui/views/body/notebook/editor.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/text/utf8.hpp"
#include "tui/toolkit/cell.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::body::notebook::editor {
namespace {

using dialog::chrome::fg;
using dialog::chrome::on;
using tui::theme::Slot;

// Clamps to 65535 instead of letting the cast wrap: a cursor at column 65540 would otherwise come
// out as column 4 and could pass the bounds check in `draw_normal`.
std::uint16_t saturating(std::size_t v) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(v, std::numeric_limits<std::uint16_t>::max()));
}

// Counts decimal digits by dividing by ten until one digit is left: 120 goes to 12, then to 1,
// giving 3. Zero counts as one digit.
std::size_t digits(std::size_t n) {
  std::size_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// The pointer refers into `tabs` and lives no longer than that storage. An index past the end,
// such as 3 with three tabs, gives null just like no index at all.
const store::Tab* open_tab(std::span<const store::Tab> tabs, std::optional<std::size_t> editing) {
  return editing && *editing < tabs.size() ? &tabs[*editing] : nullptr;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The breadcrumb as alternating segments; the first entry always in the
// directory form, the note (the last of several) marked with a bullet.
void append_breadcrumb(std::vector<Span>& spans, const std::vector<std::string>& crumbs) {
  const std::size_t n = crumbs.size();
  // Neighbouring segments differ in background by parity, and the separator below asks for the
  // colour of `i + 1` as well, so both must come from this one rule.
  const auto segment_bg = [](std::size_t i) { return i % 2 == 0 ? Slot::bg_segment : Slot::bg_segment_alt; };
  for (std::size_t i = 0; i < n; ++i) {
    const Slot b = segment_bg(i);
    const bool note = i == n - 1 && i > 0;
    if (i == 0) {
      spans.emplace_back("  ▼ ", on(Slot::fg_folder, b));
    } else if (!note) {
      spans.emplace_back(" ▼ ", on(Slot::fg_folder, b));
    }
    spans.emplace_back(note ? " • " + crumbs[i] + " " : crumbs[i] + " ", on(Slot::fg_primary, b));
    if (i + 1 < n) {
      // The separator is written in this segment's background colour on the next one's, and after
      // the last crumb on the pane's base, so the change of colour reads as an edge.
      spans.emplace_back(" > ", on(b, segment_bg(i + 1)));
    } else {
      spans.emplace_back(" ", on(b, Slot::bg_base));
    }
  }
}

// Builds the right-hand bottom title from the editors of the whole notebook, not just the open
// tab, so unsaved text in a background note still shows here. An empty result tells `pane_block`
// to add no second title.
std::optional<Line> indicator(const Context& context) {
  const bool failed = std::ranges::any_of(context.notebook.editors,
                                          [](const auto& entry) { return entry.second.dirty && entry.second.save_failed; });
  // A failed save returns at once and hides both the status message and the saving mark. The flag
  // counts while the entry is dirty; a `save_failed` left on a clean entry is ignored.
  if (failed) return Line(Span(" Not saved ", on(Slot::fg_on_accent, Slot::danger))).aligned(Alignment::Right);
  const bool unsaved = std::ranges::any_of(context.notebook.editors, [](const auto& entry) { return entry.second.dirty; });
  std::vector<Span> spans;
  // What the status line says (where a held text was kept) stays beside
  // the mark of a save to come.
  if (context.status_message) {
    spans.emplace_back(" " + context.status_message->first + " ", on(Slot::fg_on_success, Slot::success));
  }
  if (unsaved) spans.emplace_back(" Saving... ", on(Slot::fg_on_accent, Slot::accent));
  if (spans.empty()) return std::nullopt;
  return Line(std::move(spans)).aligned(Alignment::Right);
}

Block pane_block(const Context& context) {
  const NotebookContext& notebook = context.notebook;
  // Without line numbers one column of left padding keeps the text off the edge; with them the
  // gutter starts with its own blank, so no padding is added.
  Block block = Block()
                    .style(on(Slot::fg_primary, Slot::bg_base))
                    .padding(notebook.show_line_numbers ? Padding{} : Padding{.left = 1})
                    .title_top(tabs_title(notebook.tabs, notebook.active_tab, notebook.mode))
                    .title_bottom(path_title(notebook.tabs, notebook.active_tab, notebook.mode));
  if (auto right = indicator(context)) block.title_bottom(std::move(*right));
  return block;
}

// The pane and, below it, the toolbar while it is shown.
std::pair<Rect, std::optional<Rect>> pane_of(Rect area, const Context& context) {
  const NotebookContext& notebook = context.notebook;
  // The toolbar needs the setting on, an open tab and an editor mode together. Otherwise the pane
  // takes the whole area, and the empty second value tells `draw` to skip the toolbar.
  if (!context.show_editor_toolbar || !notebook.active_tab || !is_editor_mode(notebook.mode))
    return {area, std::nullopt};
  const auto parts = split(area, Direction::Vertical, {Constraint::min(3), Constraint::length(1)});
  return {parts[0], parts[1]};
}

// A text area drawn for this pass only, holding the welcome text.
void draw_welcome(Frame& frame, Rect pane, const Block& block, const NotebookContext& notebook) {
  TextArea welcome(welcome_lines());
  welcome.set_block(block);
  configure_editor_styles(welcome, notebook.mode, notebook.show_line_numbers);
  frame.render_widget(welcome, pane);
}

// The visible lines, highlighted, and the cursor cell in the accent
// colours; the view follows the cursor without a stored scroll position.
// The highlights are the editor's kept ones; a note the context did not fit
// before this drawing has them made for this drawing alone.
void draw_normal(Frame& frame, Rect pane, const Block& block, const NotebookContext& notebook) {
  frame.render_widget(block, pane);
  const Rect inner = block.inner(pane);
  const EditorItem* editor = notebook.try_get_editor();
  if (editor == nullptr) {
    // The block is already on screen at this point, so the message goes bare into the inner area;
    // the drawers below pass the block along because they have not drawn it yet.
    render_missing_editor_message(frame, inner, std::nullopt);
    return;
  }
  const TextArea& area = editor->textarea;
  const std::size_t h = inner.height;
  const TextPosition cursor = area.cursor();
  const std::size_t lines = area.line_count();
  const std::size_t top = first_visible_line(cursor.row, h);
  // Owns the highlights built for this drawing. It is declared outside the branch because
  // `highlights` may point into it until the last row is made.
  std::optional<markdown::highlighter::NoteHighlights> pass;
  const markdown::highlighter::NoteHighlights* highlights =
      editor->highlights && editor->highlights->highlights ? &*editor->highlights->highlights : nullptr;
  if (highlights == nullptr)
    highlights = &pass.emplace(markdown::highlighter::NoteHighlights::build(area.text(), top, h));

  const std::size_t d = digits(lines);
  const std::size_t gutter = notebook.show_line_numbers ? d + 2 : 0;
  std::vector<Line> rows;
  rows.reserve(h);
  // The loop runs for the full height rather than to the last line, so rows below the text are
  // added as empty lines without a number.
  for (std::size_t i = top; i < top + h; ++i) {
    Line row;
    if (i < lines) {
      if (gutter > 0) {
        std::string number = std::to_string(i + 1);
        row.spans.emplace_back(" " + std::string(d - std::min(d, number.size()), ' ') + number + " ", fg(Slot::fg_dim));
      }
      // Remembers where the text begins so that the cursor line's underline skips the number:
      // index 1 with a gutter, 0 without.
      const std::size_t first_content = row.spans.size();
      append_line_spans(highlights, i, area.line(i), row.spans);
      if (i == cursor.row) {
        for (std::size_t s = first_content; s < row.spans.size(); ++s) {
          row.spans[s].style = row.spans[s].style.patch(add(Modifier::Underlined));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  frame.render_widget(Paragraph(Text(std::move(rows))).style(on(Slot::fg_primary, Slot::bg_base)), inner);

  // The cursor cell sits at the display column of its character, so wide
  // characters before it move it as they move the text.
  if (cursor.row < top || cursor.row - top >= h) return;
  // A cursor row past the last line is treated as an empty line, so it still gets the blank cell
  // chosen below.
  const std::string_view line = cursor.row < lines ? area.line(cursor.row) : std::string_view();
  const std::string_view before = utf8::first_characters(line, cursor.column);
  // `before` is a prefix of `line`, so its byte size is the offset of the character under the
  // cursor, even when the characters ahead take several bytes.
  std::string_view under = utf8::first_characters(line.substr(before.size()), 1);
  if (under.empty()) under = " ";  // at or past the line's end
  // Cells, not characters or bytes, are added up here: with `inner.x` 1, a gutter of 5 and two
  // double-width characters ahead, the cursor lands at 1 + 5 + 4 = 10.
  const std::uint16_t x = saturating(std::size_t{inner.x} + gutter + display_width(before));
  const std::uint16_t y = saturating(std::size_t{inner.y} + (cursor.row - top));
  const Rect target = inner.intersection(frame.buffer().area());
  // This view does not move sideways, so a cursor beyond the right edge is left out. The
  // intersection also covers a pane reaching outside the buffer, and past this test
  // `target.right() - x` is at least 1.
  if (x < target.x || x >= target.right() || y < target.y || y >= target.bottom()) return;
  frame.buffer().set_stringn(x, y, under, target.right() - x, on(Slot::fg_on_accent, Slot::accent));
}

// The editor's kept preview, or one rendered for this drawing alone when
// the context did not fit it to this width.
void draw_preview(Frame& frame, Rect pane, const Block& block, const NotebookContext& notebook) {
  const EditorItem* editor = notebook.try_get_editor();
  if (editor == nullptr) {
    // Without an open tab there is nothing to explain, so the empty frame is enough; a tab whose
    // editor is missing gets the message.
    if (!notebook.active_tab) {
      frame.render_widget(block, pane);
    } else {
      render_missing_editor_message(frame, pane, block);
    }
    return;
  }
  frame.render_widget(block, pane);
  const Rect inner = block.inner(pane);
  std::optional<HighlightCache::Preview> pass;
  const PackedLines* kept = kept_preview_rows(*editor, inner.width);
  // `pass` stays empty when kept rows exist, and `rows` below refers to whichever is set, so both
  // must live until the paragraph is drawn.
  if (kept == nullptr) pass = render_preview_rows(editor->textarea.text(), inner.width);
  const PackedLines& rows = pass ? pass->rows : *kept;
  // Only the rows in view are handed to the paragraph: the same picture as
  // wrapping the whole preview and scrolling it.
  const std::size_t first = std::min<std::size_t>(notebook.preview_scroll, rows.size());
  frame.render_widget(Paragraph(Text(rows.lines(first, first + inner.height))), inner);
}

// The text area in the look the context gave it for this mode, inside the
// pane's frame.
void draw_text_area(Frame& frame, Rect pane, const Block& block, const NotebookContext& notebook) {
  const EditorItem* editor = notebook.try_get_editor();
  if (editor == nullptr) {
    render_missing_editor_message(frame, pane, block);
    return;
  }
  // The editor is const here, so the frame goes on screen as its own widget and the text area is
  // placed in the room it leaves.
  frame.render_widget(block, pane);
  frame.render_widget(editor->textarea, block.inner(pane));
}

}  // namespace

bool is_focused_tab_mode(NotebookMode mode) noexcept {
  return is_editor_mode(mode) || mode.kind == NotebookModeKind::Preview;
}

Line tabs_title(std::span<const store::Tab> tabs, std::optional<std::size_t> editing, NotebookMode mode) {
  if (!editing) return Line(Span("[Editor]", fg(Slot::fg_dim)));
  Line line;
  // The open tab's label takes the accent while the tab has the keys; in other modes it keeps an
  // inactive highlight, so it can still be told from its neighbours.
  const Style open = is_focused_tab_mode(mode) ? on(Slot::fg_on_accent, Slot::accent)
                                               : on(Slot::fg_on_accent, Slot::bg_selection_inactive);
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    line.spans.emplace_back(" • " + joined(tabs[i].breadcrumbs, "/") + " ", i == *editing ? open : fg(Slot::text_tertiary));
  }
  return line;
}

Line path_title(std::span<const store::Tab> tabs, std::optional<std::size_t> editing, NotebookMode mode) {
  Line line;
  // The badge depends on `editing` and the mode alone, while the path or breadcrumb after it needs
  // an index with a real tab behind it. A tab with a path shows that in one segment in place of
  // its breadcrumb.
  if (editing) {
    if (is_editor_mode(mode)) {
      line.spans.emplace_back(" EDIT ", on(Slot::fg_on_accent, Slot::accent));
    } else if (mode.kind == NotebookModeKind::Preview) {
      line.spans.emplace_back(" VIEW ", on(Slot::fg_on_accent, Slot::success));
    } else {
      line.spans.emplace_back("        ", tui::bg(dialog::chrome::color(Slot::bg_surface)));
    }
  }
  if (const store::Tab* tab = open_tab(tabs, editing)) {
    if (tab->path) {
      line.spans.emplace_back("  ", tui::bg(dialog::chrome::color(Slot::bg_segment)));
      line.spans.emplace_back(*tab->path + " ", on(Slot::fg_primary, Slot::bg_segment));
      line.spans.emplace_back(" ", on(Slot::bg_segment, Slot::bg_base));
    } else {
      append_breadcrumb(line.spans, tab->breadcrumbs);
    }
  }
  return line;
}

Line toolbar_line() {
  static constexpr std::pair<std::string_view, std::string_view> kButtons[] = {
      {"^B", " Bold "}, {"^I", " Italic "},     {"^K", " Link "},
      {"^S", " Strike "}, {"^L", " Checkbox "}, {"^P", " Preview"},
  };
  Line line;
  line.spans.emplace_back(" ", tui::bg(dialog::chrome::color(Slot::bg_raised)));
  for (const auto& [key, label] : kButtons) {
    line.spans.emplace_back(key, on(Slot::accent, Slot::bg_raised));
    line.spans.emplace_back(label, on(Slot::fg_secondary, Slot::bg_raised));
  }
  return line;
}

// Built on first use and kept for the program's life, so the returned reference stays valid.
const std::vector<std::string>& welcome_lines() {
  static const std::vector<std::string> kLines = {
      "Welcome to marblewick!",
      "",
      "Quick Start:",
      "  ?        Show all keymaps and shortcuts",
      "  m        Open actions menu (add/rename/remove)",
      "  Enter    Open selected note for editing",
      "  /        Search and add files to your notebook",
      "",
      "When a note is selected:",
      "  Space    Move note to another directory",
      "  m        Rename, remove, or view note info",
  };
  return kLines;
}

void render_missing_editor_message(Frame& frame, Rect area, const std::optional<Block>& block) {
  Paragraph message = Paragraph(Text(Line(Span(std::string(kMissingEditorText), fg(Slot::text_tertiary)))))
                          .alignment(Alignment::Center)
                          .wrap(Wrap{.trim = true});
  if (block) message.block(*block);
  frame.render_widget(message, area);
}

// Reads the mode, the tab and the toolbar setting as they stand, so its result is stale once one
// of them changes.
FrameFit::Editor fit(Rect area, const Context& context) {
  const Rect pane = pane_of(area, context).first;
  return {.pane = pane, .inner = pane_block(context).inner(pane)};
}

void draw(Frame& frame, Rect area, const Context& context) {
  const NotebookContext& notebook = context.notebook;
  const auto [pane, toolbar] = pane_of(area, context);

  const Block block = pane_block(context);
  // Preview has no check for an open tab because `draw_preview` makes it itself. Modes without a
  // case, such as those of the note tree, fall to the default and show the open note's own text
  // area.
  switch (notebook.mode.kind) {
    case NotebookModeKind::EditorNormal:
      if (!notebook.active_tab) {
        draw_welcome(frame, pane, block, notebook);
      } else {
        draw_normal(frame, pane, block, notebook);
      }
      break;
    case NotebookModeKind::Preview:
      draw_preview(frame, pane, block, notebook);
      break;
    default:
      if (!notebook.active_tab) {
        draw_welcome(frame, pane, block, notebook);
      } else {
        draw_text_area(frame, pane, block, notebook);
      }
      break;
  }
  if (toolbar) {
    frame.render_widget(Paragraph(Text(toolbar_line())).style(tui::bg(dialog::chrome::color(Slot::bg_raised))),
                        *toolbar);
  }
}

}  // namespace mw::tui::views::body::notebook::editor
