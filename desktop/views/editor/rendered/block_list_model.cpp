/*
 * Turns a parsed markdown document into display-ready rows and serves them to Qt views as a flat
 * list. block_rows builds the rows, set_rows compares a complete new list with the old one by
 * position, and replace_rows exchanges a stretch of rows and shifts the line numbers below it.
 * Both updates signal as little as they can, so views rebuild few delegates. The focus is held as
 * a line number, not a row, and is looked up by binary search, so the rows must stay in ascending
 * order of their first line.
 */
#include "desktop/views/editor/rendered/block_list_model.hpp"
#include "desktop/views/editor/rendered/code_line_parts.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"
#include "desktop/views/editor/rendered/row_details.hpp"

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "core/markdown/line_patterns.hpp"

namespace mw::views::editor::rendered {

namespace {

QString block_row_text(std::u16string_view text) {
  // The size is passed along because a string view need not end in a null character.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QString block_row_label(const char* format, const QString& value) {
  // `format` is the source text the translation is looked up by, so rewording it at a caller
  // detaches its translations.
  return QCoreApplication::translate("BlockListModel", format).arg(value);
}

QString block_row_label(const char* format, const QString& first, const QString& second) {
  // Both values go in with one call. With two chained calls, a "%1" or "%2" in the first value
  // would be taken for a place to fill.
  return QCoreApplication::translate("BlockListModel", format).arg(first, second);
}

// The content of a row of inline text: its displayed text and where each
// span's content lies in it (the markers before a span no longer count).
void block_row_fill_inline(BlockRow& row, std::u16string_view content) {
  row.block_content = block_row_text(content);
  row.displayed_text = block_row_text(displayed_text_of(content));
  // A CR LF line's CR is not shown; the write-back keeps it.
  if (row.displayed_text.endsWith(QLatin1Char('\r'))) row.displayed_text.chop(1);
  // Counts the marker units dropped so far. In "a **b** `c`" the first span starts at 2 and drops
  // 4. The second has raw start 8 and so displayed start 4, which is where "c" stands in "a b c".
  // This needs the spans in ascending order and not overlapping.
  std::size_t removed = 0;
  const InlineSpans spans = inline_spans(content);
  for (const markdown::MarkdownSpan& span : *spans) {
    row.spans.push_back({static_cast<int>(span.range.begin - removed), static_cast<int>(span.content_range.length()),
                         inline_style_name(span.style.kind)});
    removed += span.range.length() - span.content_range.length();
  }
}

// A source editor shows and edits the markdown itself.
void block_row_fill_source(BlockRow& row, std::u16string_view content) {
  // `spans` stays empty, and a displayed position is also a position in the content.
  row.block_content = block_row_text(content);
  row.displayed_text = row.block_content;
}

// A line as the engine keeps it, without the CR of a CRLF ending, which a
// text view would show as a second line.
std::u16string_view block_row_line(const markdown::ParsedMarkdownDocument& document, std::size_t line) {
  // A line past the end reads as empty. The view returned points into the document and must not
  // outlive it.
  if (line >= document.lines.size()) return {};
  std::u16string_view text = document.lines[line];
  if (!text.empty() && text.back() == u'\r') text.remove_suffix(1);
  return text;
}

QString block_row_source(const markdown::ParsedMarkdownDocument& document, std::size_t first, std::size_t last) {
  QString source;
  // `last` is included. Lines are joined with a bare LF even where the note has CR LF.
  for (std::size_t line = first; line <= last && line < document.lines.size(); ++line) {
    if (line > first) source += QLatin1Char('\n');
    source += block_row_text(block_row_line(document, line));
  }
  return source;
}

// Depth 2 with 12 extra gives 36.
double block_row_depth_indent(std::size_t depth, double extra) { return 12.0 * static_cast<double>(depth) + extra; }

BlockRow block_row_for(const markdown::MarkdownBlockNode& block, const markdown::ParsedMarkdownDocument& document,
                       bool editable) {
  BlockRow row;
  row.line_index = static_cast<int>(markdown::first_line(block));
  row.end_line = static_cast<int>(markdown::last_line(block));
  // Filled before the visit, because the table branch takes its content from it.
  row.source = block_row_source(document, markdown::first_line(block), markdown::last_line(block));
  row.accessible_role = QStringLiteral("text");
  row.details = row_details(block, document);
  // The branches are chosen at compile time. A block type without a branch would still compile and
  // leave the row with its default kind, so a new type needs one added here.
  std::visit(
      [&](const auto& node) {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, markdown::MarkdownEmptyBlock>) {
          // An editable empty line is a paragraph without text, to type into.
          row.kind = editable ? BlockKind::Paragraph : BlockKind::Empty;
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownParagraphBlock>) {
          row.kind = BlockKind::Paragraph;
          block_row_fill_inline(row, node.text);
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownHeadingBlock>) {
          row.kind = BlockKind::Heading;
          row.heading_level = node.level;
          block_row_fill_inline(row, node.text);
          // Rebuilt from the level: an edit drops indentation before the hashes.
          row.block_prefix = block_row_text(markdown::patterns::heading_prefix(node.level));
          row.accessible_name =
              block_row_label("Heading level %1: %2", QString::number(node.level), block_row_text(node.text));
          row.accessible_role = QStringLiteral("heading");
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCheckboxBlock>) {
          row.kind = BlockKind::Checkbox;
          block_row_fill_inline(row, node.text);
          // Taken from the node as it stands, unlike a heading's prefix, which is made anew from
          // the level.
          row.block_prefix = block_row_text(node.prefix);
          row.indent = block_row_depth_indent(node.depth, 0);
          const QString marker(QChar(node.marker));
          row.accessible_name = node.checked
                                    ? block_row_label("Completed %1 item: %2", marker, block_row_text(node.text))
                                    : block_row_label("Todo %1 item: %2", marker, block_row_text(node.text));
          // A read-only note's box is no button.
          if (editable) {
            row.accessible_description = QCoreApplication::translate("BlockListModel", "Double tap to toggle");
            row.accessible_role = QStringLiteral("button");
          }
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownBulletBlock>) {
          row.kind = BlockKind::Bullet;
          block_row_fill_inline(row, node.text);
          row.block_prefix = block_row_text(node.prefix);
          // Bullets and numbers stand 12 further in than a checkbox of the same depth: 24 against
          // 12 at depth 1.
          row.indent = block_row_depth_indent(node.depth, 12);
          row.accessible_name = block_row_label("Bullet item: %1", block_row_text(node.text));
          row.accessible_role = QStringLiteral("listItem");
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownNumberedBlock>) {
          row.kind = BlockKind::Numbered;
          block_row_fill_inline(row, node.text);
          row.block_prefix = block_row_text(node.prefix);
          row.indent = block_row_depth_indent(node.depth, 12);
          row.accessible_name = block_row_label("Item %1: %2", block_row_text(node.number), block_row_text(node.text));
          row.accessible_role = QStringLiteral("listItem");
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownBlockquoteBlock>) {
          row.kind = BlockKind::Quote;
          block_row_fill_inline(row, node.text);
          row.block_prefix = block_row_text(node.prefix);
          row.indent = 8;  // at every depth
          row.accessible_name = block_row_label("Quote: %1", block_row_text(node.text));
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCalloutBlock>) {
          row.kind = BlockKind::Callout;
          block_row_fill_inline(row, node.text);
          row.block_prefix = block_row_text(node.prefix);
          row.indent = block_row_depth_indent(node.depth, 0);
          row.accessible_name = block_row_label("Callout %1: %2", block_row_text(node.kind), block_row_text(node.text));
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCodeBlock>) {
          row.kind = BlockKind::Code;
          block_row_fill_source(row, node.code);
          // Without the CRs of CR LF lines, as the other rows show them.
          row.displayed_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
          // A CR at the very end has no LF behind it here, so the replacement above does not catch
          // it. `block_content` keeps its CRs.
          if (row.displayed_text.endsWith(QLatin1Char('\r'))) row.displayed_text.chop(1);
          row.block_prefix = QStringLiteral("```") + block_row_text(node.language);
          // The block can span several source lines, as a table does, so the row is not marked as
          // a single line.
          row.is_single_line = false;
          row.accessible_name = node.language.empty() ? QCoreApplication::translate("BlockListModel", "Code block")
                                                      : block_row_label("%1 code block", block_row_text(node.language));
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCodeLineBlock>) {
          // The row shows the whole line; its actions get the indentation as
          // the prefix, so a line rebuilt as prefix + content keeps it once.
          row.kind = BlockKind::CodeLine;
          const std::u16string_view line = block_row_line(document, node.line_index);
          const CodeLineParts parts = code_line_parts(line);
          row.block_content = block_row_text(parts.content);
          row.block_prefix = block_row_text(parts.prefix);
          // Positions in the displayed text run ahead of those in `block_content` by the length of
          // the prefix, for instance by 4 behind four spaces.
          row.displayed_text = block_row_text(line);
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownTableBlock>) {
          row.kind = BlockKind::Table;
          block_row_fill_source(row, row.source.toStdU16String());
          row.is_single_line = false;
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownImageBlock>) {
          row.kind = BlockKind::Image;
          block_row_fill_source(row, block_row_line(document, node.line_index));
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownFootnoteDefinitionBlock>) {
          row.kind = BlockKind::Footnote;
          block_row_fill_inline(row, node.text);
          row.block_prefix = block_row_text(node.prefix);
          row.accessible_name =
              block_row_label("Footnote %1: %2", block_row_text(node.label), block_row_text(node.text));
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownHorizontalRuleBlock>) {
          row.kind = BlockKind::Rule;
          block_row_fill_source(row, block_row_line(document, node.line_index));
        }
      },
      block);
  return row;
}

}  // namespace

QString block_kind_name(BlockKind kind) {
  // These strings are what views receive for KindRole. With no default case, a compiler can warn
  // when a new kind is left out.
  switch (kind) {
    case BlockKind::Paragraph:
      return QStringLiteral("paragraph");
    case BlockKind::Empty:
      return QStringLiteral("empty");
    case BlockKind::Heading:
      return QStringLiteral("heading");
    case BlockKind::Bullet:
      return QStringLiteral("bullet");
    case BlockKind::Numbered:
      return QStringLiteral("numbered");
    case BlockKind::Checkbox:
      return QStringLiteral("checkbox");
    case BlockKind::Quote:
      return QStringLiteral("quote");
    case BlockKind::Callout:
      return QStringLiteral("callout");
    case BlockKind::Code:
      return QStringLiteral("code");
    case BlockKind::CodeLine:
      return QStringLiteral("codeLine");
    case BlockKind::Table:
      return QStringLiteral("table");
    case BlockKind::Image:
      return QStringLiteral("image");
    case BlockKind::Footnote:
      return QStringLiteral("footnote");
    case BlockKind::Rule:
      return QStringLiteral("rule");
  }
  // Reached just for a value that is none of the enumerators.
  return {};
}

std::vector<BlockRow> block_rows(const markdown::ParsedMarkdownDocument& document, bool editable) {
  std::vector<BlockRow> rows;
  rows.reserve(document.blocks.size());
  // One row for each block in document order, which gives position_of_line the ascending lines it
  // searches.
  for (const markdown::MarkdownBlockNode& block : document.blocks)
    rows.push_back(block_row_for(block, document, editable));
  return rows;
}

BlockListModel::BlockListModel(QObject* parent) : QAbstractListModel(parent) {}

int BlockListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat, so a valid parent, being a row, has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant BlockListModel::data(const QModelIndex& index, int role) const {
  // Refuses an invalid index, one of another model and one out of range, so the row access below
  // needs no check of its own.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  return row_value(rows_[static_cast<std::size_t>(index.row())], role);
}

// Takes a row and not an index, so changed_roles can also ask about a row that is not in the list
// yet.
QVariant BlockListModel::row_value(const BlockRow& row, int role) const {
  switch (role) {
    case KindRole:
      return block_kind_name(row.kind);
    case LineIndexRole:
      return row.line_index;
    case EndLineRole:
      return row.end_line;
    case BlockContentRole:
      return row.block_content;
    case BlockPrefixRole:
      return row.block_prefix;
    case Qt::DisplayRole:
    case DisplayedTextRole:
      return row.displayed_text;
    case SpansRole: {
      QVariantList spans;
      spans.reserve(static_cast<qsizetype>(row.spans.size()));
      for (const BlockSpan& span : row.spans) {
        spans.push_back(QVariantMap{{QStringLiteral("start"), span.start},
                                    {QStringLiteral("length"), span.length},
                                    {QStringLiteral("style"), span.style}});
      }
      return spans;
    }
    case HeadingLevelRole:
      return row.heading_level;
    case IndentRole:
      return row.indent;
    case AccessibleNameRole:
      return row.accessible_name;
    case AccessibleDescriptionRole:
      return row.accessible_description;
    case AccessibleRoleRole:
      return row.accessible_role;
    case SourceRole:
      return row.source;
    case IsFocusedRole:
      // The focus is worked out when asked for and is no field of the row, so a change of focus
      // has to send its own signal for the rows concerned.
      return is_focused(row);
    case CursorPositionRole:
      return cursor_position(row);
    case IsSingleLineRole:
      return row.is_single_line;
    case DetailsRole:
      return row.details;
    default:
      return {};
  }
}

QHash<int, QByteArray> BlockListModel::roleNames() const {
  // This replaces the base class's names. Qt::DisplayRole gets none here, but its value is the
  // same as that of `displayedText`.
  return {
      {KindRole, "kind"},
      {DetailsRole, "details"},
      {LineIndexRole, "lineIndex"},
      {EndLineRole, "endLine"},
      {BlockContentRole, "blockContent"},
      {BlockPrefixRole, "blockPrefix"},
      {DisplayedTextRole, "displayedText"},
      {SpansRole, "spans"},
      {HeadingLevelRole, "headingLevel"},
      {IndentRole, "indent"},
      {AccessibleNameRole, "accessibleName"},
      {AccessibleDescriptionRole, "accessibleDescription"},
      {AccessibleRoleRole, "accessibleRole"},
      {SourceRole, "source"},
      {IsFocusedRole, "isFocused"},
      {CursorPositionRole, "cursorPosition"},
      {IsSingleLineRole, "isSingleLine"},
  };
}

QList<int> BlockListModel::changed_roles(const BlockRow& was, const BlockRow& now) const {
  static constexpr int first_role = KindRole;
  static constexpr int last_role = DetailsRole;
  QList<int> changed;
  // Relies on the role values running without a gap from KindRole to DetailsRole. A role placed
  // outside that range would be missing from the change signals.
  for (int role = first_role; role <= last_role; ++role) {
    if (row_value(was, role) != row_value(now, role)) changed.push_back(role);
  }
  // DisplayRole lies outside the loop's range but serves the same text. If the rows differ in
  // nothing a role shows, the list stays empty, which Qt takes to mean that all roles may have
  // changed.
  if (changed.contains(DisplayedTextRole)) changed.push_back(Qt::DisplayRole);
  return changed;
}

void BlockListModel::set_rows(std::vector<BlockRow> rows) {
  const std::size_t kept = std::min(rows_.size(), rows.size());
  for (std::size_t position = 0; position < kept; ++position) {
    // An equal row sends no signal, so its delegate is left alone.
    if (rows_[position] == rows[position]) continue;
    // Has to come before the move, which overwrites the old row and empties the new one.
    const QList<int> changed = changed_roles(rows_[position], rows[position]);
    rows_[position] = std::move(rows[position]);
    const QModelIndex at = index(static_cast<int>(position));
    emit dataChanged(at, at, changed);
  }
  if (rows.size() > rows_.size()) {
    // Qt wants the announcement before the rows change, with the last position included: going
    // from 3 rows to 5 announces 3 to 4.
    beginInsertRows(QModelIndex(), static_cast<int>(rows_.size()), static_cast<int>(rows.size()) - 1);
    // The start is read once, so the growth of `rows_` inside the loop does not disturb the count.
    for (std::size_t position = rows_.size(); position < rows.size(); ++position)
      rows_.push_back(std::move(rows[position]));
    endInsertRows();
  } else if (rows.size() < rows_.size()) {
    beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows_.size()) - 1);
    rows_.resize(rows.size());
    endRemoveRows();
  }
}

void BlockListModel::replace_rows(std::size_t first, std::size_t removed, std::vector<BlockRow> rows, int line_shift) {
  // `first` is clamped before `removed`, whose limit is the number of rows from `first` on.
  first = std::min(first, rows_.size());
  removed = std::min(removed, rows_.size() - first);
  // Looked up before line numbers or positions change; the end of the method compares it with the
  // place found afterwards.
  const int focused_before = position_of_line(focused_line_);
  // Takes the old row by value, so the shift is tried on a copy and the list stays as it is.
  const auto moved_equal = [line_shift](BlockRow was, const BlockRow& now) {
    was.line_index += line_shift;
    was.end_line += line_shift;
    return was == now;
  };
  // Rows at the front of the stretch that are the same, line numbers included, are left out of the
  // update.
  std::size_t head = 0;
  while (head < removed && head < rows.size() && rows_[first + head] == rows[head]) ++head;
  std::size_t tail = 0;
  // The limits subtract `head` so that no row is matched from both ends. With old rows A, A and
  // new row A, `head` is 1 and `tail` has to stay 0, leaving one row to remove.
  while (tail < removed - head && tail < rows.size() - head &&
         moved_equal(rows_[first + removed - 1 - tail], rows[rows.size() - 1 - tail])) {
    ++tail;
  }
  const std::size_t at = first + head;
  // With 5 rows removed, 6 given, a head of 2 and a tail of 2, one old row is left against two new
  // ones: one is updated in place and one inserted.
  const std::size_t old_count = removed - head - tail;
  const std::size_t new_count = rows.size() - head - tail;
  const auto offset = [](std::size_t position) { return static_cast<std::ptrdiff_t>(position); };

  // The rows below move first, so that every signal finds them in place.
  for (std::size_t position = at + old_count; position < rows_.size(); ++position) {
    rows_[position].line_index += line_shift;
    rows_[position].end_line += line_shift;
  }
  const std::size_t kept = std::min(old_count, new_count);
  for (std::size_t k = 0; k < kept; ++k) {
    BlockRow& row = rows_[at + k];
    BlockRow& next = rows[head + k];
    if (row == next) continue;
    // As in set_rows, the roles are compared before the move. The row's focus is part of the
    // comparison, so a row whose new line gains or loses it is reported here.
    const QList<int> changed = changed_roles(row, next);
    row = std::move(next);
    const QModelIndex position = index(static_cast<int>(at + k));
    emit dataChanged(position, position, changed);
  }
  if (new_count > old_count) {
    beginInsertRows(QModelIndex(), static_cast<int>(at + kept), static_cast<int>(at + new_count) - 1);
    // With `first` and `tail` at 0, a position means the same row in both vectors. The front
    // entries of `rows` have been moved from or equal the live ones, so the live rows can be moved
    // over them before the swap.
    if (first == 0 && tail == 0 && at + kept == rows_.size()) {
      // The new rows are the whole list from the first on (a note opened):
      // its rows before them go into their vector, which becomes the list,
      // so that two million rows are not moved once more.
      for (std::size_t k = 0; k < at + kept; ++k) rows[k] = std::move(rows_[k]);
      rows_.swap(rows);
    } else {
      // The source range stops before the matched tail, whose rows are already in the list.
      rows_.insert(rows_.begin() + offset(at + kept), std::make_move_iterator(rows.begin() + offset(head + kept)),
                   std::make_move_iterator(rows.begin() + offset(head + new_count)));
    }
    endInsertRows();
  } else if (old_count > new_count) {
    beginRemoveRows(QModelIndex(), static_cast<int>(at + kept), static_cast<int>(at + old_count) - 1);
    // Erases just the surplus old rows; the first `kept` of them already hold new content.
    rows_.erase(rows_.begin() + offset(at + kept), rows_.begin() + offset(at + old_count));
    endRemoveRows();
  }

  const std::size_t below = at + new_count;
  // Without a shift the rows below kept their lines, and with them their focus.
  if (line_shift == 0 || below >= rows_.size()) return;
  // One signal covers all the rows below and names just the two line roles, so their texts need
  // not be read again.
  emit dataChanged(index(static_cast<int>(below)), index(static_cast<int>(rows_.size()) - 1),
                   {LineIndexRole, EndLineRole});
  // The focus follows the line, not the row: a moved row may gain or lose it.
  const std::size_t below_before = at + old_count;
  // Translates the old position into the new numbering. With old rows below starting at 5 and new
  // ones at 6, a focus that was at 7 is now at 8.
  const int was = focused_before >= 0 && static_cast<std::size_t>(focused_before) >= below_before
                      ? static_cast<int>(static_cast<std::size_t>(focused_before) - below_before + below)
                      : -1;
  const int now = position_of_line(focused_line_);
  // If the focus stayed on the same row, the second entry becomes -1 and the row is not signalled
  // twice.
  for (const int position : {was, now == was ? -1 : now}) {
    // Rows above `below` need nothing here: they kept their line, were reported with their
    // changes, or were newly inserted.
    if (position < 0 || static_cast<std::size_t>(position) < below) continue;
    const QModelIndex changed = index(position);
    emit dataChanged(changed, changed, {IsFocusedRole, CursorPositionRole});
  }
}

void BlockListModel::set_focus(int focused_line, int target_cursor_position) {
  // Negative values are folded into -1, so two different ones do not count as a change.
  const int line = focused_line < 0 ? -1 : focused_line;
  const int caret = target_cursor_position < 0 ? -1 : target_cursor_position;
  if (line == focused_line_ && caret == target_cursor_position_) return;
  // The old row has to be found before `focused_line_` is overwritten.
  const int was = position_of_line(focused_line_);
  focused_line_ = line;
  target_cursor_position_ = caret;
  const int now = position_of_line(focused_line_);
  // Only the row that had the focus and the one that takes it change.
  const int low = std::min(was, now);
  const int high = std::max(was, now);
  // Either position may be -1 when no row starts at that line: with -1 and 4, just row 4 is
  // signalled. If both are the same row, the caret alone moved and one signal is enough.
  for (const int position : {low, high == low ? -1 : high}) {
    if (position < 0) continue;
    const QModelIndex at = index(position);
    emit dataChanged(at, at, {IsFocusedRole, CursorPositionRole});
  }
}

int BlockListModel::position_of_line(int line) const {
  if (line < 0) return -1;
  // The binary search keeps this cheap on long notes but depends on ascending `line_index` values.
  const auto found = std::lower_bound(rows_.begin(), rows_.end(), line,
                                      [](const BlockRow& row, int wanted) { return row.line_index < wanted; });
  if (found == rows_.end() || found->line_index != line) return -1;
  return static_cast<int>(std::distance(rows_.begin(), found));
}

const BlockRow* BlockListModel::row_at(int position) const {
  if (position < 0 || static_cast<std::size_t>(position) >= rows_.size()) return nullptr;
  // The pointer goes into `rows_` and is good until the rows next change.
  return &rows_[static_cast<std::size_t>(position)];
}

}  // namespace mw::views::editor::rendered
