#include "desktop/views/editor/rendered/rendered_editor_model.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/markdown/document_parser.hpp"
#include "core/markdown/formatter.hpp"
#include "core/markdown/inline_parser.hpp"
#include "core/markdown/line_patterns.hpp"
#include "core/text/utf16.hpp"
#include "desktop/state/caret_through_change.hpp"
#include "desktop/views/editor/rendered/block_key_actions.hpp"
#include "desktop/views/editor/rendered/checkbox_toggle.hpp"
#include "desktop/views/editor/rendered/edit_mapper.hpp"
#include "desktop/views/editor/rendered/editable_text_action.hpp"
#include "desktop/views/editor/rendered/fenced_code.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"
#include "desktop/views/editor/rendered/rendered_lines.hpp"
#include "desktop/views/editor/rendered/rendered_toolbar_commands.hpp"

namespace mw::views::editor::rendered {

namespace {

// Whether `content` holds more than `count` characters, read from its
// start only as far as that needs.
bool rendered_more_characters_than(std::u16string_view content, std::size_t count) {
  constexpr std::size_t kReach = 64;
  if (content.size() <= kReach) return markdown::formatter::character_count(content) > count;
  // The last character of the part read may go on past it.
  if (markdown::formatter::character_count(content.substr(0, kReach)) > count + 1) return true;
  return markdown::formatter::character_count(content) > count;
}

// Formats wrapping the block's whole content, whatever the caret.
void rendered_wrapped_content(std::u16string_view content, markdown::FormattingState& state) {
  namespace patterns = markdown::patterns;
  const auto wrapped_in = [content](std::u16string_view marker) {
    return patterns::starts_with(content, marker) && patterns::ends_with(content, marker);
  };
  if (wrapped_in(u"**") && rendered_more_characters_than(content, 3)) state.is_bold = true;
  if (wrapped_in(u"*") && !patterns::starts_with(content, u"**") && !patterns::ends_with(content, u"**") &&
      rendered_more_characters_than(content, 1)) {
    state.is_italic = true;
  }
  if (wrapped_in(u"~~") && rendered_more_characters_than(content, 3)) state.is_strikethrough = true;
  if (wrapped_in(u"***") && rendered_more_characters_than(content, 5)) {
    state.is_bold = true;
    state.is_italic = true;
  }
}

// The styles of the spans whose displayed content holds the caret, both
// edges included; code and links set nothing.
void rendered_inline_at_caret(std::u16string_view content, std::int64_t caret, markdown::FormattingState& state) {
  using Kind = markdown::InlineStyle::Kind;
  std::set<Kind> styles;
  std::size_t removed = 0;  // marker text before the span
  const InlineSpans spans = inline_spans(content);
  for (const markdown::MarkdownSpan& span : *spans) {
    const auto start = static_cast<std::int64_t>(span.range.begin - removed);
    const auto length = static_cast<std::int64_t>(span.content_range.length());
    if (start <= caret && caret <= start + length) styles.insert(span.style.kind);
    removed += span.range.length() - span.content_range.length();
  }
  if (styles.contains(Kind::Bold) || styles.contains(Kind::BoldItalic)) state.is_bold = true;
  if (styles.contains(Kind::Italic) || styles.contains(Kind::BoldItalic)) state.is_italic = true;
  if (styles.contains(Kind::Strikethrough)) state.is_strikethrough = true;
}

std::u16string_view rendered_view(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.constData()), static_cast<std::size_t>(text.size())};
}

// A line that ended in CR LF keeps its CR when a row that did not show it
// writes the line back.
std::u16string rendered_keeping_cr(const std::vector<std::u16string>& lines, int line, std::u16string text) {
  if (line < 0 || static_cast<std::size_t>(line) >= lines.size()) return text;
  const std::u16string& old_line = lines[static_cast<std::size_t>(line)];
  if (old_line.ends_with(u'\r') && !text.ends_with(u'\r')) text.push_back(u'\r');
  return text;
}

// A block of CR LF lines keeps its CRs when its source is written back as
// new lines: each gets one, the last only when the block's last line had one
// (the note's last line has no LF after it).
std::u16string rendered_keeping_crs(const std::vector<std::u16string>& lines, int first, int last,
                                    std::u16string text) {
  if (first < 0 || static_cast<std::size_t>(first) >= lines.size()) return text;
  const std::size_t end = std::min(static_cast<std::size_t>(std::max(first, last)), lines.size() - 1);
  if (!lines[static_cast<std::size_t>(first)].ends_with(u'\r')) return text;
  const bool last_had_cr = lines[end].ends_with(u'\r');
  std::vector<std::u16string> pieces = split_lines(text);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!pieces[i].ends_with(u'\r') && (i + 1 < pieces.size() || last_had_cr)) pieces[i].push_back(u'\r');
  }
  return join_lines(pieces);
}

// A paragraph row shows its line without the white space around it: an
// edit puts that back (a hard break's two trailing spaces, up to three
// leading ones), unless the edit typed a block's marker, which makes the
// line that block. The `shown_lead` and `shown_tail` units of it that the
// row's field shows at its edges (typed there) are in the edit already. An
// emptied paragraph is an empty line.
std::u16string rendered_paragraph_line(const std::vector<std::u16string>& lines, int line, std::u16string edited,
                                       std::size_t shown_lead, std::size_t shown_tail) {
  namespace patterns = markdown::patterns;
  if (line < 0 || static_cast<std::size_t>(line) >= lines.size() || edited.empty()) return edited;
  std::u16string_view old_line = lines[static_cast<std::size_t>(line)];
  if (old_line.ends_with(u'\r')) old_line.remove_suffix(1);
  const std::u16string_view kept = patterns::trim_white_space(old_line);
  if (kept.empty()) return edited;
  const std::size_t lead = static_cast<std::size_t>(kept.data() - old_line.data());
  const std::u16string_view tail = old_line.substr(lead + kept.size());
  edited += tail.substr(std::min(shown_tail, tail.size()));
  if (patterns::detect_block_syntax(edited)) return edited;
  return std::u16string(old_line.substr(0, lead - std::min(shown_lead, lead))) + edited;
}

// The white space around `displayed` in a field's text `field`, which is
// `displayed` with white space typed at its edges; none when it is not.
struct RenderedFieldEdges {
  qsizetype lead = 0;
  qsizetype tail = 0;
};

std::optional<RenderedFieldEdges> rendered_field_edges(const QString& field, const QString& displayed) {
  const auto blank = [](QStringView text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.data()),
                                    static_cast<std::size_t>(text.size()));
    return markdown::patterns::trim_white_space(units).empty();
  };
  const QStringView whole(field);
  for (qsizetype lead = 0; lead + displayed.size() <= field.size(); ++lead) {
    if (!blank(whole.first(lead))) break;
    const qsizetype tail = field.size() - lead - displayed.size();
    if (whole.sliced(lead, displayed.size()) == displayed && blank(whole.last(tail))) {
      return RenderedFieldEdges{lead, tail};
    }
  }
  return std::nullopt;
}

bool rendered_is_chord(EditableTextAction::Kind kind) {
  using Kind = EditableTextAction::Kind;
  return kind == Kind::ToggleBold || kind == Kind::ToggleItalic || kind == Kind::ToggleStrikethrough ||
         kind == Kind::ToggleCode || kind == Kind::InsertLink;
}

// A code line row shows its whole line but passes the text after the
// indentation as its content: its offsets count from the line's start.
std::int64_t rendered_in_block_content(const BlockRow& block, std::int64_t offset) {
  if (block.kind != BlockKind::CodeLine) return offset;
  return std::max<std::int64_t>(offset - block.block_prefix.size(), 0);
}

int rendered_clamped_int(std::int64_t value) {
  if (value < 0) return 0;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

}  // namespace

RenderedEditorModel::RenderedEditorModel(QObject* parent) : QObject(parent), blocks_(new BlockListModel(this)) {
  read_all_rows();
}

void RenderedEditorModel::set_content(const QString& content) {
  if (content == content_) return;
  // A text from outside (a reload, an undo): the caret stays at its place
  // in the text, on whichever row that is now.
  const bool has_caret = focused_line_ >= 0 || last_focused_line_ >= 0;
  const std::size_t caret =
      has_caret ? state::caret_through_change(
                      rendered_view(content_), rendered_view(content),
                      static_cast<std::size_t>(std::clamp<qsizetype>(cursor_offset_, 0, content_.size())))
                : 0;
  // The rows hear of the focus once they show the new text, so no row
  // takes it for a moment on its way.
  const bool focused = focused_line_ >= 0;
  if (focused) blocks_->set_focus(-1, -1);
  take_content(content, text_change(rendered_view(content_), rendered_view(content)));
  if (has_caret) follow_caret(caret, focused);
}

void RenderedEditorModel::follow_caret(std::size_t offset, bool focused) {
  offset = std::min(offset, static_cast<std::size_t>(content_.size()));
  const auto line_at = static_cast<std::size_t>(std::upper_bound(lines_.starts.begin(), lines_.starts.end(), offset) -
                                                lines_.starts.begin() - 1);
  const auto line = static_cast<int>(line_at);
  // The row of the block holding the line, and the caret in its units: a
  // block of several lines keeps the caret its row has.
  int row_line = line;
  int caret = -1;
  const auto& rows = blocks_->rows();
  const auto holding = std::ranges::find_if(rows, [line](const BlockRow& row) {
    return row.line_index <= line && line <= std::max(row.end_line, row.line_index);
  });
  if (holding != rows.end()) row_line = holding->line_index;
  if (holding == rows.end() || holding->end_line <= holding->line_index) {
    const std::int64_t into = static_cast<std::int64_t>(offset - lines_.starts[line_at]);
    const bool whole_line =
        holding != rows.end() &&
        (holding->kind == BlockKind::CodeLine || holding->kind == BlockKind::Image || holding->kind == BlockKind::Rule);
    caret = rendered_clamped_int(whole_line ? into : displayed_in_line(lines_.lines[line_at], into));
  } else if (row_line == focused_line_ || row_line == last_focused_line_) {
    caret = last_row_caret_;
  }
  if (rendered_clamped_int(static_cast<std::int64_t>(offset)) != cursor_offset_) {
    cursor_offset_ = rendered_clamped_int(static_cast<std::int64_t>(offset));
    emit cursorOffsetChanged();
  }
  last_row_caret_ = caret;
  if (!focused) {
    if (row_line != last_focused_line_) {
      last_focused_line_ = row_line;
      emit lastFocusedLineChanged();
    }
    return;
  }
  const bool line_changed = row_line != focused_line_;
  const bool caret_changed = caret != target_cursor_position_;
  focused_line_ = row_line;
  target_cursor_position_ = caret;
  blocks_->set_focus(focused_line_, target_cursor_position_);
  if (line_changed) emit focusedLineChanged();
  if (row_line != last_focused_line_) {
    last_focused_line_ = row_line;
    emit lastFocusedLineChanged();
  }
  if (caret_changed) emit targetCursorPositionChanged();
  update_formatting_state();
  emit focusRequested();
}

void RenderedEditorModel::take_content(QString content, const TextChange& change) {
  RowsUpdate update = update_rows(lines_, rendered_view(content), change, blocks_->rows(), is_editable_);
  // The rows' signals may reach back for the text: it is in place first.
  content_ = std::move(content);
  blocks_->replace_rows(update.first, update.removed, std::move(update.rows), update.line_shift);
  emit blocksParsed();
  update_formatting_state();
  emit contentChanged();
}

void RenderedEditorModel::set_note_folder(const QString& folder) {
  if (folder == note_folder_) return;
  note_folder_ = folder;
  emit noteFolderChanged();
}

void RenderedEditorModel::set_editable(bool editable) {
  if (editable == is_editable_) return;
  is_editable_ = editable;
  // Empty lines become empty paragraphs, or empty rows again.
  read_all_rows();
  update_formatting_state();
  emit isEditableChanged();
}

QVariantMap formatting_state_fields(const markdown::FormattingState& state) {
  return {
      {QStringLiteral("isBold"), state.is_bold},
      {QStringLiteral("isItalic"), state.is_italic},
      {QStringLiteral("isStrikethrough"), state.is_strikethrough},
      {QStringLiteral("headingLevel"), state.heading_level},
      {QStringLiteral("isBulletList"), state.is_bullet_list},
      {QStringLiteral("isNumberedList"), state.is_numbered_list},
      {QStringLiteral("isCheckbox"), state.is_checkbox},
      {QStringLiteral("isBlockquote"), state.is_blockquote},
  };
}

QVariantMap RenderedEditorModel::formatting_state_map() const { return formatting_state_fields(formatting_state_); }

void RenderedEditorModel::read_all_rows() {
  lines_ = note_lines(rendered_view(content_));
  blocks_->set_rows(block_rows(markdown::parse_document(rendered_view(content_)), is_editable_));
  emit blocksParsed();
}

const BlockRow* RenderedEditorModel::row_starting_at(int line) const {
  return blocks_->row_at(blocks_->position_of_line(line));
}

bool RenderedEditorModel::has_line(int line) const {
  return line >= 0 && static_cast<std::size_t>(line) < lines_.lines.size();
}

void RenderedEditorModel::update_formatting_state() {
  if (!is_editable_) return;
  markdown::FormattingState state = markdown::FormattingState::none;
  if (has_line(focused_line_)) {
    const std::u16string_view trimmed =
        markdown::patterns::trim_leading_spaces_and_tabs(lines_.lines[static_cast<std::size_t>(focused_line_)]);
    markdown::formatting_detector::detect_block_formatting(trimmed, state);
    const std::u16string content = markdown::patterns::detect_block_type(trimmed).content;
    rendered_wrapped_content(content, state);
    rendered_inline_at_caret(content, focused_block_selection_.start, state);
  }
  if (state == formatting_state_) return;
  formatting_state_ = state;
  emit formattingStateChanged();
}

void RenderedEditorModel::set_focused_line(int line) { set_focus(line, target_cursor_position_); }

void RenderedEditorModel::set_target_cursor_position(int position) { set_focus(focused_line_, position); }

void RenderedEditorModel::request_focus(int line, int caret) {
  set_focus(line, caret);
  if (!has_line(line)) return;
  emit focusRequested();
  // The row takes the caret without telling it: the note's caret is there.
  const auto at = static_cast<std::size_t>(line);
  const std::int64_t into =
      caret < 0 ? static_cast<std::int64_t>(lines_.lines[at].size()) : cursor_offset_in_line(lines_.lines[at], caret);
  const int offset =
      rendered_clamped_int(static_cast<std::int64_t>(lines_.starts[at]) +
                           std::min<std::int64_t>(into, static_cast<std::int64_t>(lines_.lines[at].size())));
  if (caret >= 0) last_row_caret_ = caret;
  if (offset == cursor_offset_) return;
  cursor_offset_ = offset;
  emit cursorOffsetChanged();
}

void RenderedEditorModel::place_caret(std::size_t offset) {
  if (!is_editable_) return;
  follow_caret(offset, true);
}

void RenderedEditorModel::set_focus(int line, int caret) {
  line = line < 0 ? -1 : line;
  caret = caret < 0 ? -1 : caret;
  const bool line_changed = line != focused_line_;
  const bool caret_changed = caret != target_cursor_position_;
  if (!line_changed && !caret_changed) return;
  focused_line_ = line;
  target_cursor_position_ = caret;
  // The rows see the line and its caret together.
  blocks_->set_focus(focused_line_, target_cursor_position_);
  if (line_changed) {
    emit focusedLineChanged();
    if (line >= 0 && line != last_focused_line_) {
      last_focused_line_ = line;
      emit lastFocusedLineChanged();
    }
    update_formatting_state();
  }
  if (caret_changed) emit targetCursorPositionChanged();
}

void RenderedEditorModel::write_edit(std::u16string text, std::optional<RowCaret> caret) {
  const std::u16string_view before = rendered_view(content_);
  if (before == text) return;
  const TextChange change = text_change(before, text);
  replace_text(change.begin, change.removed, std::u16string_view(text).substr(change.begin, change.inserted), caret);
}

void RenderedEditorModel::write_lines(int first, int last, std::u16string_view text, std::optional<RowCaret> caret) {
  if (!has_line(first)) return;
  const auto from = static_cast<std::size_t>(first);
  const std::size_t to =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::max(first, last)), from, lines_.lines.size() - 1);
  const std::size_t begin = lines_.starts[from];
  const std::size_t end = lines_.starts[to] + lines_.lines[to].size();
  // Only what differs is replaced: the caret after an edit without one is
  // where that ends.
  const std::u16string_view old_text = rendered_view(content_).substr(begin, end - begin);
  const auto [prefix, suffix] = utf16::shared_ends(old_text, text);
  if (prefix == old_text.size() && prefix == text.size()) return;
  replace_text(begin + prefix, old_text.size() - prefix - suffix, text.substr(prefix, text.size() - prefix - suffix),
               caret);
}

void RenderedEditorModel::replace_text(std::size_t begin, std::size_t removed, std::u16string_view inserted,
                                       std::optional<RowCaret> caret) {
  const std::u16string_view old_text = rendered_view(content_);
  const std::size_t old_size = old_text.size();
  // Where the change ends, as a comparison of the whole texts finds it.
  std::size_t prefix = begin;
  const auto unit_after = [&](std::size_t at) {
    return at < inserted.size() ? inserted[at] : old_text[begin + removed + at - inserted.size()];
  };
  const std::size_t new_size = old_size - removed + inserted.size();
  while (prefix < old_size && prefix < new_size && old_text[prefix] == unit_after(prefix - begin)) ++prefix;
  std::size_t suffix = std::min({old_size - begin - removed, old_size - prefix, new_size - prefix});
  while (suffix < old_size - prefix && suffix < new_size - prefix &&
         old_text[old_size - 1 - suffix] == unit_after(new_size - 1 - suffix - begin)) {
    ++suffix;
  }
  const std::size_t change_end = new_size - suffix;

  QString next = content_;
  next.replace(static_cast<qsizetype>(begin), static_cast<qsizetype>(removed),
               reinterpret_cast<const QChar*>(inserted.data()), static_cast<qsizetype>(inserted.size()));
  take_content(std::move(next), {begin, removed, inserted.size()});
  std::int64_t offset = -1;
  if (caret && has_line(caret->line)) {
    const auto line = static_cast<std::size_t>(caret->line);
    offset =
        static_cast<std::int64_t>(lines_.starts[line]) + cursor_offset_in_line(lines_.lines[line], caret->displayed);
  }
  if (offset < 0) offset = static_cast<std::int64_t>(change_end);
  last_edit_ = {begin, removed, inserted.size()};
  emit edited(content_, rendered_clamped_int(offset));
}

std::optional<RenderedEditorModel::RowCaret> RenderedEditorModel::result_caret(int line,
                                                                               const BlockEditResult& result) const {
  if (!result.caret || (result.focus == BlockEditResult::Focus::None && !result.sets_caret_only)) return std::nullopt;
  const std::int64_t caret_line = result.sets_caret_only ? line : result.focus_line;
  if (caret_line < 0 || caret_line > std::numeric_limits<int>::max()) return std::nullopt;
  return RowCaret{static_cast<int>(caret_line), *result.caret};
}

void RenderedEditorModel::apply_result(int line, const BlockEditResult& result) {
  if (result.content) write_edit(*result.content, result_caret(line, result));
  apply_focus(result);
}

void RenderedEditorModel::apply_focus(const BlockEditResult& result) {
  const int focus_line = static_cast<int>(result.focus_line);
  const int focus_caret = result.caret ? rendered_clamped_int(*result.caret) : -1;
  if (result.sets_caret_only) {
    set_target_cursor_position(focus_caret);
    return;
  }
  switch (result.focus) {
    case BlockEditResult::Focus::None:
      break;
    case BlockEditResult::Focus::Immediate:
      // Within the event that made the edit (the rows already read the new
      // text): keys already waiting behind it reach the row that has the
      // caret, however long the edit took.
      request_focus(focus_line, focus_caret);
      break;
  }
}

void RenderedEditorModel::rowEdited(int row, const QString& new_displayed_text) {
  if (!is_editable_) return;
  const BlockRow* block = blocks_->row_at(row);
  if (block == nullptr) return;
  if (block->kind == BlockKind::Paragraph) {
    paragraph_edited(row, *block, new_displayed_text);
    return;
  }
  if (new_displayed_text == block->displayed_text) return;
  const std::u16string shown = new_displayed_text.toStdU16String();
  const int line = block->line_index;
  const int end_line = block->end_line;
  const auto raw = [&] {
    return written_back(block->block_content.toStdU16String(), block->displayed_text.toStdU16String(), shown);
  };
  switch (block->kind) {
    case BlockKind::Heading:
    case BlockKind::Bullet:
    case BlockKind::Numbered:
    case BlockKind::Checkbox:
    case BlockKind::Quote:
    case BlockKind::Callout:
    case BlockKind::Footnote:
      write_lines(line, line, rendered_keeping_cr(lines_.lines, line, block->block_prefix.toStdU16String() + raw()));
      return;
    case BlockKind::CodeLine:
    case BlockKind::Image:
    case BlockKind::Rule:
      write_lines(line, line, rendered_keeping_cr(lines_.lines, line, shown));
      return;
    case BlockKind::Table:
      write_lines(line, end_line, rendered_keeping_crs(lines_.lines, line, end_line, shown));
      return;
    case BlockKind::Code:
      // The fence lines stay as written; an open block stays open.
      write_lines(line, end_line,
                  rendered_keeping_crs(lines_.lines, line, end_line,
                                       code_block_written_back(block->source.toStdU16String(), shown)));
      return;
    case BlockKind::Paragraph:
    case BlockKind::Empty:
      return;
  }
}

void RenderedEditorModel::paragraph_edited(int row, const BlockRow& block, const QString& shown) {
  const int line = block.line_index;
  const QString displayed = block.displayed_text;
  const QString content = block.block_content;
  // The field keeps white space typed at its edges, which the row's text
  // drops: the edit is of what the field showed.
  QString field = displayed;
  if (paragraph_field_ && paragraph_field_->line == line && paragraph_field_->displayed == displayed) {
    field = paragraph_field_->shown;
  }
  std::optional<RenderedFieldEdges> edges = rendered_field_edges(field, displayed);
  if (!edges) {
    field = displayed;
    edges = RenderedFieldEdges{};
  }
  if (shown == field) return;
  const std::u16string raw =
      written_back((field.first(edges->lead) + content + field.last(edges->tail)).toStdU16String(),
                   field.toStdU16String(), shown.toStdU16String());
  // Markdown typed at the start turns the line into that block.
  const TypedLine typed = typed_paragraph_line(
      line, rendered_keeping_cr(lines_.lines, line,
                                rendered_paragraph_line(lines_.lines, line, raw, static_cast<std::size_t>(edges->lead),
                                                        static_cast<std::size_t>(edges->tail))));
  // A row that turns into another kind is made anew by the edit: it takes
  // the keys with the caret it is to have, not the one before.
  if (typed.focus.focus != BlockEditResult::Focus::None && typed.focus.focus_line == line && focused_line_ == line &&
      typed.focus.caret) {
    set_target_cursor_position(rendered_clamped_int(*typed.focus.caret));
  }
  write_lines(line, line, typed.line, result_caret(line, typed.focus));
  // While the row's text stays the same, its field is not given it again.
  const BlockRow* now = blocks_->row_at(row);
  if (now != nullptr && now->line_index == line && now->displayed_text == displayed) {
    paragraph_field_ = FieldText{line, displayed, shown};
  } else {
    paragraph_field_.reset();
  }
  apply_focus(typed.focus);
}

void RenderedEditorModel::rowSelectionChanged(int row, int start, int length) {
  const BlockRow* block = blocks_->row_at(row);
  if (block == nullptr) return;
  const int line = block->line_index;
  if (!has_line(line)) return;
  // The selection first, so the focus change already shows its formatting.
  focused_block_selection_ = {rendered_in_block_content(*block, start), length};
  last_row_caret_ = start;
  if (focused_line_ != line) set_focus(line, -1);
  const auto at = static_cast<std::size_t>(line);
  const int offset = rendered_clamped_int(static_cast<std::int64_t>(lines_.starts[at]) +
                                          cursor_offset_in_line(lines_.lines[at], focused_block_selection_.start));
  if (offset != cursor_offset_) {
    cursor_offset_ = offset;
    emit cursorOffsetChanged();
  }
  update_formatting_state();
}

void RenderedEditorModel::rowFocusChanged(int row, bool focused) {
  const BlockRow* block = blocks_->row_at(row);
  if (block == nullptr) return;
  const int line = block->line_index;
  if (!has_line(line)) return;
  if (focused) {
    // A row that took the focus by itself (a click): the caret asked of
    // another row is not its own.
    if (line != focused_line_) set_focus(line, -1);
  } else if (focused_line_ == line) {
    // Losing the focus never clears another row's.
    set_focused_line(-1);
  }
}

void RenderedEditorModel::rowAction(int row, const QString& action, int first, int second) {
  if (!is_editable_) return;
  const BlockRow* block = blocks_->row_at(row);
  if (block == nullptr) return;
  const std::optional<EditableTextAction> parsed =
      editable_text_action_named(action.toStdString(), rendered_in_block_content(*block, first), second);
  if (!parsed) return;
  // Inline formatting does not apply inside a code or table source, and a
  // merge of one line with a block of many would write it twice.
  const bool source_block = block->kind == BlockKind::Code || block->kind == BlockKind::Table;
  const bool merge = parsed->kind == EditableTextAction::Kind::BackspaceAtStart ||
                     parsed->kind == EditableTextAction::Kind::DeleteAtEnd;
  if (source_block && (rendered_is_chord(parsed->kind) || merge)) return;
  const int line = block->line_index;
  const BlockEditResult result =
      apply_block_action(rendered_view(content_), line, *parsed, block->block_content.toStdU16String(),
                         block->block_prefix.toStdU16String());
  apply_result(line, result);
}

void RenderedEditorModel::focusLastLine() {
  if (!is_editable_) return;
  const auto target = last_line_target(rendered_view(content_));
  request_focus(static_cast<int>(target.line), rendered_clamped_int(target.caret));
}

void RenderedEditorModel::focusFirstLine() {
  if (!is_editable_ || !has_line(0)) return;
  request_focus(0, 0);
}

void RenderedEditorModel::focusCaretLine() {
  if (!is_editable_) return;
  const bool known = has_line(last_focused_line_);
  const int line = known ? last_focused_line_ : 0;
  if (!has_line(line)) return;
  // A row still marked focused is asked again.
  if (focused_line_ == line) set_focus(-1, target_cursor_position_);
  request_focus(line, known ? last_row_caret_ : 0);
}

void RenderedEditorModel::applyToolbarAction(const QString& name, int level) {
  if (!is_editable_) return;
  const auto action = toolbar_action_named(name.toStdString(), level);
  if (!action) return;
  // A toolbar click may take the focus from the row: the line it left.
  const int line = focused_line_ >= 0 ? focused_line_ : last_focused_line_;
  if (!has_line(line)) return;
  const std::u16string_view content = rendered_view(content_);
  std::u16string block_content;
  std::u16string block_prefix;
  if (const BlockRow* block = row_starting_at(line)) {
    // Inline formatting does not apply inside a code or table source.
    if ((block->kind == BlockKind::Code || block->kind == BlockKind::Table) && is_inline_toolbar_action(*action)) {
      return;
    }
    block_content = block->block_content.toStdU16String();
    block_prefix = block->block_prefix.toStdU16String();
  } else if (auto parts = classified_line_parts(content, line)) {
    block_content = std::move(parts->content);
    block_prefix = std::move(parts->prefix);
  }
  BlockEditResult result =
      apply_rendered_toolbar_action(content, line, *action, block_content, block_prefix, focused_block_selection_.start,
                                    focused_block_selection_.length);
  if (result.content) write_edit(std::move(*result.content));
}

void RenderedEditorModel::toggleCheckbox(int row) {
  // A read-only view never writes the note.
  if (!is_editable_) return;
  const BlockRow* block = blocks_->row_at(row);
  if (block == nullptr || block->kind != BlockKind::Checkbox || !has_line(block->line_index)) return;
  const int line = block->line_index;
  const std::optional<std::u16string> toggled = toggled_checkbox_line(lines_.lines[static_cast<std::size_t>(line)]);
  if (toggled) write_lines(line, line, *toggled);
}

void RenderedEditorModel::rowSourceEdited(int row, const QString& source) {
  if (!is_editable_) return;
  const BlockRow* block = blocks_->row_at(row);
  if (block == nullptr) return;
  const std::u16string text = source.toStdU16String();
  const int line = block->line_index;
  const int end_line = block->end_line;
  switch (block->kind) {
    case BlockKind::Table:
      write_lines(line, end_line, rendered_keeping_crs(lines_.lines, line, end_line, text));
      break;
    case BlockKind::Code:
      // The fence lines stay as written; an open block stays open.
      write_lines(line, end_line,
                  rendered_keeping_crs(lines_.lines, line, end_line,
                                       code_block_written_back(block->source.toStdU16String(), text)));
      break;
    case BlockKind::Image:
    case BlockKind::Rule:
    case BlockKind::CodeLine:
      write_lines(line, line, rendered_keeping_cr(lines_.lines, line, text));
      break;
    default:
      break;
  }
}

}  // namespace mw::views::editor::rendered
