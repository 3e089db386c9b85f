#pragma once

// The rendered editor's rows: one per block of the parsed note, each with
// what its delegate draws and edits. Rows are identified by their position:
// after an edit the rows it touched are updated in place, rows are added or
// taken away only where the edit changed their count, and the rows below
// learn only their new line numbers, so every other delegate (and its text
// view with the caret and the focus) stays the same object. GUI thread.

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/markdown/blocks.hpp"

namespace mw::views::editor::rendered {

enum class BlockKind : std::uint8_t {
  Paragraph,
  Empty,
  Heading,
  Bullet,
  Numbered,
  Checkbox,
  Quote,
  Callout,
  Code,
  CodeLine,
  Table,
  Image,
  Footnote,
  Rule,
};

// "paragraph", "empty", "heading", "bullet", "numbered", "checkbox",
// "quote", "callout", "code", "codeLine", "table", "image", "footnote",
// "rule".
[[nodiscard]] QString block_kind_name(BlockKind kind);

// An inline style over the displayed text: "bold", "italic", "boldItalic",
// "strikethrough", "code" or "link".
struct BlockSpan {
  int start = 0;  // UTF-16, in the displayed text
  int length = 0;
  QString style;

  friend bool operator==(const BlockSpan&, const BlockSpan&) = default;
};

struct BlockRow {
  BlockKind kind = BlockKind::Paragraph;
  int line_index = 0;
  int end_line = 0;
  // The markdown the row edits, without its line prefix, and that prefix as
  // the block actions rebuild the line from.
  QString block_content;
  QString block_prefix;
  // What the row's text view shows: the content without inline markers for
  // rows of inline text, the markdown itself for the source editors.
  QString displayed_text;
  std::vector<BlockSpan> spans;
  int heading_level = 0;
  double indent = 0;  // points on the leading edge
  QString accessible_name;
  QString accessible_description;
  // "heading", "button", "listItem" or "text".
  QString accessible_role;
  // The block's lines as written, joined with "\n".
  QString source;
  bool is_single_line = true;
  // What the kind's own row draws beyond its text (a list item's marker,
  // a quote's depth, a table's cells, an image's address...): see
  // row_details.hpp.
  QVariantMap details;

  friend bool operator==(const BlockRow&, const BlockRow&) = default;
};

// The rows of a parsed note. An editable note's empty lines are empty
// paragraphs that can be typed into; a read-only note keeps them empty.
[[nodiscard]] std::vector<BlockRow> block_rows(const markdown::ParsedMarkdownDocument& document, bool editable);

class BlockListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role : int {
    KindRole = Qt::UserRole + 1,
    LineIndexRole,
    EndLineRole,
    BlockContentRole,
    BlockPrefixRole,
    DisplayedTextRole,
    SpansRole,
    HeadingLevelRole,
    IndentRole,
    AccessibleNameRole,
    AccessibleDescriptionRole,
    AccessibleRoleRole,
    SourceRole,
    IsFocusedRole,
    CursorPositionRole,
    IsSingleLineRole,
    DetailsRole,
  };

  explicit BlockListModel(QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  // Takes the rows of a new parse: dataChanged for each position whose
  // data differs, then rows added or removed at the end.
  void set_rows(std::vector<BlockRow> rows);
  // Rows [first, first + removed) give way to `rows`, and the rows after
  // them move by `line_shift` lines. Of those rows, the ones equal at either
  // end stay; the others change in place, position by position, and only
  // the difference in their count is inserted or removed, after them. The
  // rows below hear of their new line numbers alone.
  void replace_rows(std::size_t first, std::size_t removed, std::vector<BlockRow> rows, int line_shift);
  // The focused line and the caret for the row that takes the focus, -1
  // for none; dataChanged for the rows whose isFocused or cursorPosition
  // changes.
  void set_focus(int focused_line, int target_cursor_position);

  [[nodiscard]] const std::vector<BlockRow>& rows() const { return rows_; }
  // None past the end.
  [[nodiscard]] const BlockRow* row_at(int position) const;
  // The position of the row whose block starts at `line`; -1 for none.
  [[nodiscard]] int position_of_line(int line) const;

 private:
  [[nodiscard]] bool is_focused(const BlockRow& row) const {
    return focused_line_ >= 0 && row.line_index == focused_line_;
  }
  [[nodiscard]] int cursor_position(const BlockRow& row) const {
    return is_focused(row) ? target_cursor_position_ : -1;
  }
  [[nodiscard]] QVariant row_value(const BlockRow& row, int role) const;
  // The roles `now` shows unlike `was`.
  [[nodiscard]] QList<int> changed_roles(const BlockRow& was, const BlockRow& now) const;

  std::vector<BlockRow> rows_;
  int focused_line_ = -1;
  int target_cursor_position_ = -1;
};

}  // namespace mw::views::editor::rendered
