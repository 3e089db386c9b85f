#pragma once

// The rendered editor's state over a note's markdown: the text, its block
// rows, which row has the focus, where the caret goes next, the caret's
// offset in the text and the formatting there. The rows report by their
// position in the list; each report is carried out on the block now at that
// position, so a reused delegate never writes with a former block's prefix.
// Every change the model makes to the text on the user's behalf is taken at
// once and announced by `edited`. GUI thread.

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/markdown/formatting_detector.hpp"
#include "desktop/views/editor/rendered/block_list_model.hpp"
#include "desktop/views/editor/rendered/block_rows_update.hpp"

namespace mw::views::editor::rendered {

struct BlockEditResult;

// The toolbar's formatting as QML reads it: isBold, isItalic,
// isStrikethrough, headingLevel, isBulletList, isNumberedList, isCheckbox,
// isBlockquote.
[[nodiscard]] QVariantMap formatting_state_fields(const markdown::FormattingState& state);

// The selection a row last reported, in its displayed UTF-16 units.
struct BlockSelection {
  std::int64_t start = 0;
  std::int64_t length = 0;
  friend bool operator==(const BlockSelection&, const BlockSelection&) = default;
};

class RenderedEditorModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString content READ content WRITE set_content NOTIFY contentChanged)
  Q_PROPERTY(bool isEditable READ is_editable WRITE set_editable NOTIFY isEditableChanged)
  Q_PROPERTY(mw::views::editor::rendered::BlockListModel* blocks READ blocks CONSTANT)
  // Line indices and the caret for the row that takes the focus; -1: none.
  Q_PROPERTY(int focusedLine READ focused_line NOTIFY focusedLineChanged)
  Q_PROPERTY(int lastFocusedLine READ last_focused_line NOTIFY lastFocusedLineChanged)
  Q_PROPERTY(int targetCursorPosition READ target_cursor_position NOTIFY targetCursorPositionChanged)
  // The caret's offset in `content`, UTF-16.
  Q_PROPERTY(int cursorOffset READ cursor_offset NOTIFY cursorOffsetChanged)
  // isBold, isItalic, isStrikethrough, headingLevel, isBulletList,
  // isNumberedList, isCheckbox, isBlockquote at the focused row's caret.
  Q_PROPERTY(QVariantMap formattingState READ formatting_state_map NOTIFY formattingStateChanged)
  // The folder of the note's file, for what its rows load beside it; empty
  // when unknown.
  Q_PROPERTY(QString noteFolder READ note_folder WRITE set_note_folder NOTIFY noteFolderChanged)

 public:
  explicit RenderedEditorModel(QObject* parent = nullptr);

  [[nodiscard]] QString content() const { return content_; }
  // The same text again changes nothing; another one is read again from
  // the first block it changes to the first one below that reads as before,
  // and only those rows change. The caret, with the focus when a row has
  // it, stays at its place in the text (caret_through_change).
  void set_content(const QString& content);
  [[nodiscard]] bool is_editable() const { return is_editable_; }
  void set_editable(bool editable);
  [[nodiscard]] BlockListModel* blocks() const { return blocks_; }
  [[nodiscard]] QString note_folder() const { return note_folder_; }
  void set_note_folder(const QString& folder);
  [[nodiscard]] int focused_line() const { return focused_line_; }
  [[nodiscard]] int last_focused_line() const { return last_focused_line_; }
  [[nodiscard]] int target_cursor_position() const { return target_cursor_position_; }
  [[nodiscard]] int cursor_offset() const { return cursor_offset_; }
  [[nodiscard]] const markdown::FormattingState& formatting_state() const { return formatting_state_; }
  [[nodiscard]] QVariantMap formatting_state_map() const;
  [[nodiscard]] BlockSelection focused_block_selection() const { return focused_block_selection_; }
  // What the edit `edited` announces changed in the text before it, so a
  // listener holding that text need not compare the two whole; valid while
  // `edited` is sent.
  [[nodiscard]] const TextChange& last_edit() const { return last_edit_; }

  // The row at `row` shows `new_displayed_text` after the user typed,
  // deleted or pasted in it.
  Q_INVOKABLE void rowEdited(int row, const QString& new_displayed_text);
  // The row's text view selected `length` units from `start` (displayed).
  Q_INVOKABLE void rowSelectionChanged(int row, int start, int length);
  // The row's text view took or lost the keyboard focus.
  Q_INVOKABLE void rowFocusChanged(int row, bool focused);
  // A key action of the row's text view, by its name ("enterPressed",
  // "backspaceAtStart", ...); `first` is the caret or the selection's
  // start, `second` the selection's length.
  Q_INVOKABLE void rowAction(int row, const QString& action, int first, int second);
  // A tap below the last row: the last line takes the focus, caret at its end.
  Q_INVOKABLE void focusLastLine();
  // Ctrl+Home: the first line takes the focus, caret at its start.
  Q_INVOKABLE void focusFirstLine();
  // The position in `blocks` of the row whose block starts at `line`; -1
  // for none. The list makes a row only near its view: it is brought
  // there before it can take the keys.
  Q_INVOKABLE int rowOfLine(int line) const { return blocks_->position_of_line(line); }
  // Focus Editor: the row focused last takes the keys again, its caret
  // where it last was; the first row, caret at its start, when none had
  // them.
  Q_INVOKABLE void focusCaretLine();
  // The row holding `offset` of the text takes the keys, its caret there
  // (the raw view's caret, as the rendered one shows again).
  void place_caret(std::size_t offset);
  // The editor screen's toolbar command ("heading" with `level`, "bold",
  // "italic", "strikethrough", "bulletList", "numberedList", "checkbox",
  // "blockquote", "link") on the focused line, else the line focused last,
  // with the selection its row last reported; the focus and the caret stay.
  // Undo, redo, the preview switch and the history are not the rows' to do.
  Q_INVOKABLE void applyToolbarAction(const QString& name, int level);
  // The box of the checkbox row at `row` ticked or unticked.
  Q_INVOKABLE void toggleCheckbox(int row);
  // The whole text of the source editor of the row at `row` after an edit:
  // a table's, an image line's, a rule's or a code line's lines are
  // replaced by it; a code block's is its code, and its fence lines stay
  // as written. Other rows have no source editor.
  Q_INVOKABLE void rowSourceEdited(int row, const QString& source);

 signals:
  void contentChanged();
  void isEditableChanged();
  void focusedLineChanged();
  void lastFocusedLineChanged();
  void targetCursorPositionChanged();
  void cursorOffsetChanged();
  void formattingStateChanged();
  void noteFolderChanged();
  // The text was parsed into new rows.
  void blocksParsed();
  // The model gave the keys to the focused line's row (a toggle, a key
  // that moves to another row, Ctrl+End, a reload): the view brings it
  // into view, where the list makes it.
  void focusRequested();
  // The model changed the text for the user; it already holds `content`.
  // `cursor_offset` is the caret after the change, UTF-16 in the text.
  void edited(const QString& content, int cursor_offset);

 private:
  // Every row read anew from the text.
  void read_all_rows();
  // The text after `change`: the rows it touched read again.
  void take_content(QString content, const TextChange& change);
  void update_formatting_state();
  void set_focused_line(int line);
  void set_target_cursor_position(int position);
  // Both at once, announced line first, so a row that takes the focus
  // already sees its caret.
  void set_focus(int line, int caret);
  // The same asked by the model itself: the row puts its caret there
  // without reporting it, so the caret's offset is taken from here.
  void request_focus(int line, int caret);
  // The caret at `offset` of the new text: the row holding it takes the
  // focus (`focused`), else is the one Focus Editor goes back to.
  void follow_caret(std::size_t offset, bool focused);
  [[nodiscard]] bool has_line(int line) const;
  // A caret as a row shows it: displayed units into the row of `line`.
  struct RowCaret {
    int line = 0;
    std::int64_t displayed = 0;
  };
  // Takes a changed text, announces it with the caret at `caret`, or where
  // the change ends when that is none or outside the new text.
  void write_edit(std::u16string text, std::optional<RowCaret> caret = std::nullopt);
  // The same for lines `first` through `last` (cut to the last line)
  // written as `text`, which may hold LFs; nothing for a line outside.
  void write_lines(int first, int last, std::u16string_view text, std::optional<RowCaret> caret = std::nullopt);
  // `removed` units from `begin` replaced by `inserted`, and announced.
  void replace_text(std::size_t begin, std::size_t removed, std::u16string_view inserted,
                    std::optional<RowCaret> caret);
  [[nodiscard]] std::optional<RowCaret> result_caret(int line, const BlockEditResult& result) const;
  void apply_result(int line, const BlockEditResult& result);
  void paragraph_edited(int row, const BlockRow& block, const QString& shown);
  void apply_focus(const BlockEditResult& result);
  // The row whose block starts at `line`; none when the line is inside a
  // block or outside the note.
  [[nodiscard]] const BlockRow* row_starting_at(int line) const;

  QString content_;
  bool is_editable_ = false;
  QString note_folder_;
  BlockListModel* blocks_;
  // The lines of `content_`, which the rows are always of.
  NoteLines lines_;
  // What a paragraph row's field shows after its last edit while the row's
  // text stayed the same: white space typed at its edges, which the row's
  // text drops, stays in the field. For the row of `line` showing
  // `displayed`.
  struct FieldText {
    int line = -1;
    QString displayed;
    QString shown;
  };
  std::optional<FieldText> paragraph_field_;
  int focused_line_ = -1;
  int last_focused_line_ = -1;
  int target_cursor_position_ = -1;
  // Where the caret of the row focused last was, in that row's units.
  int last_row_caret_ = -1;
  int cursor_offset_ = 0;
  TextChange last_edit_;
  BlockSelection focused_block_selection_;
  markdown::FormattingState formatting_state_ = markdown::FormattingState::none;
};

}  // namespace mw::views::editor::rendered
