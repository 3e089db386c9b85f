#pragma once

// What the raw view's text document is told and tells beyond the
// highlighter: its own undo history is off, so that the screen's history is
// the only one and Qt's never records the screen's text replacements as
// steps; and each change of its text goes out as the edit it was (where,
// how many characters went, the ones that came), so that nobody reads the
// whole text for a keystroke. The view's text item draws only the part of
// a long text in view, however the text grew long. The document is laid
// out by `RawTextLayout`, which lays out only the blocks a change touched.
//
// The document holds a note's lines `kLinesPerBlock` to a block (fewer
// when they are long: see raw_text_pieces.hpp), U+2028 between the lines
// inside one (Qt Quick's text item walks every block on
// each frame and each change, so fewer blocks cost less); every reading of
// the text gives a U+2028 as the line feed it stands for, and positions
// are the note's. A note that holds U+2028 itself is held one line to a
// block with its U+2028 kept (`grouped` false); into a grouped one a U+2028
// is never typed or pasted (`lineSeparatorRefused`). Return splits a block
// as Qt does; a block that deletions joined or insertions grew far past its
// size is parted again, at line breaks away from the caret, once the edit
// is over.
//
// A line past `raw_text_pieces::kLongLine` is held in blocks of its own, a
// piece of it each (see raw_text_pieces.hpp), however it came (opened,
// pasted, typed or joined). Then the view's positions and the note's
// differ by the piece breaks before them: the text item's caret and
// selection go through `note_position` and `view_position`, and Backspace,
// Delete, Left and Right at a piece break step over it, which the note
// does not hold.

#include <QClipboard>
#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTextDocument>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace mw::views::editor {

// Not final: QML makes its instances through a class of its own.
class RawTextDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE set_document NOTIFY documentChanged)
  Q_PROPERTY(bool grouped READ grouped NOTIFY groupedChanged)

 public:
  explicit RawTextDocument(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] QQuickTextDocument* document() const { return document_; }
  void set_document(QQuickTextDocument* document);
  // A plain text document (the C++ side, its tests and benchmarks); its
  // layout becomes a `RawTextLayout`.
  void watch(QTextDocument* document);

  // The document's own history records nothing (false once a document is
  // given).
  [[nodiscard]] Q_INVOKABLE bool undo_redo_enabled() const;
  // The whole text as `text_between` reads it.
  [[nodiscard]] Q_INVOKABLE QString text() const;

  // The note's `text` as the document is to hold it, which decides
  // `grouped`: the view sets it as its text.
  [[nodiscard]] Q_INVOKABLE QString document_text(const QString& text);
  [[nodiscard]] bool grouped() const { return grouped_; }
  // The view's [from, to) (the text item's positions) replaced by `text`
  // (line breaks as LF) in one edit, its lines grouped as the rest; a
  // U+2028 in it is left out when grouped.
  Q_INVOKABLE void replace(int from, int to, const QString& text);
  // The clipboard's text put over [from, to) as `replace` puts it; false
  // when the clipboard holds no text.
  Q_INVOKABLE bool paste(int from, int to);
  // The note's position of the view's `position`, and the view's of the
  // note's (at a piece break, the start of the piece after it).
  // Whether the layout still lays a long text out in slices, its heights
  // partly guessed.
  [[nodiscard]] Q_INVOKABLE bool laying_out() const;
  [[nodiscard]] Q_INVOKABLE int note_position(int position) const;
  [[nodiscard]] Q_INVOKABLE int view_position(int position) const;
  // Where the pieces of long lines start, in the view's positions (its tests
  // read them).
  [[nodiscard]] const std::vector<int>& piece_starts() const { return piece_starts_; }
  // Whether `text` holds a line that is held in pieces.
  [[nodiscard]] Q_INVOKABLE bool holds_long_line(const QString& text) const;
  // Whether typing `text` would put a U+2028 into a grouped document.
  [[nodiscard]] Q_INVOKABLE bool refuses(const QString& text) const;

  // The characters of [from, to) as the note holds them: each block break
  // an LF, and each line separator one unless `separators_kept`, every
  // other character as it is (a no-break space stays one).
  [[nodiscard]] static QString text_between(const QTextDocument& document, int from, int to,
                                            bool separators_kept = false);
  // `text` with U+2028 for every LF but each `lines`-th (and those around
  // a long line), the long lines in pieces.
  [[nodiscard]] static QString grouped_text(const QString& text, int lines = kLinesPerBlock);
  // The same, with where the document Qt makes of it starts a piece after
  // a line's first; every LF a block break when `lines` is 1.
  struct Shown {
    QString text;
    std::vector<int> piece_starts;
    // Of that document.
    int length = 0;
  };
  [[nodiscard]] static Shown shown_text(const QString& text, int lines = kLinesPerBlock);

  // Each key lays out and restyles its whole block, and Qt Quick's text
  // item walks every block per frame: 16 keeps both small (see bench/).
  static constexpr int kLinesPerBlock = 16;

 signals:
  void documentChanged();
  // The text changed: `removed` characters at `position` are now
  // `inserted`. Sent once Qt has laid the change out. A report of formats
  // alone comes as the same characters again.
  void edited(int position, int removed, const QString& inserted);
  void groupedChanged();
  // A U+2028 typed or pasted was left out of the grouped document.
  void lineSeparatorRefused();
  // Blocks were parted again: their lines want restyling.
  void regrouped();

 protected:
  // The text item's third click selects the line, not the block.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // A change reported, waiting for the end of Qt's edit.
  struct Change {
    int position = 0;
    int removed = 0;
    int added = 0;
    // The note's length before it.
    int note_length = 0;
  };

  void take_change(int position, int removed, int added);
  // Keeps `piece_starts_` and the blocks' marks true over a change.
  void follow_pieces(int position, int removed, int added);
  [[nodiscard]] int note_length() const;
  void send_change();
  // The caret moved over a piece break the key would otherwise take.
  void step_over_piece_break(QObject* item, int key) const;
  // The item's copy of a selection across a piece break given the note's
  // text instead.
  void mend_copied_text(QClipboard::Mode mode);
  void draw_only_what_is_in_view();
  void redraw_through_item();
  [[nodiscard]] QObject* item() const;
  void set_grouped(bool grouped);
  // Whether the block wants parting: far more lines than a block should
  // hold, or a line too long for one.
  [[nodiscard]] bool wants_parting(const QTextBlock& block) const;
  // Parts the blocks of [from, to] that want it.
  void part_between(int from, int to);
  void part(const QTextBlock& block, const std::vector<int>& kept);
  // The line around `position`, with its break: [start, end).
  [[nodiscard]] std::pair<int, int> line_around(int position) const;
  [[nodiscard]] int position_at(QObject* item, QPointF point) const;
  void select_lines(QObject* item, std::pair<int, int> anchor, std::pair<int, int> moving) const;
  // Once the item selected the block for a third click, its line instead.
  void take_line_of_third_click(QObject* item);

  // Where Qt's text item starts drawing only what is in view, in characters.
  static constexpr int kLongText = 10000;

  QPointer<QQuickTextDocument> document_;
  QPointer<QTextDocument> watched_;
  std::optional<Change> change_;
  bool grouped_ = true;
  // Inside an edit of this object's own that leaves the note's text as it
  // was (a block parted).
  bool regrouping_ = false;
  bool regroup_due_ = false;
  // Inside `replace`, marking the pieces of a long line it puts in.
  bool marking_ = false;
  bool mending_clipboard_ = false;
  // The view's positions where a piece starts (its block marked), sorted.
  std::vector<int> piece_starts_;
  // Those of the text `document_text` gave, and its length, until the view
  // holds it.
  std::optional<std::vector<int>> shown_starts_;
  int shown_length_ = 0;
  // The note's length as the last edit left it.
  int note_length_ = 0;
  // The last double click, and the line a third click selected while its
  // button is held.
  std::optional<std::chrono::steady_clock::time_point> double_clicked_at_;
  QPointF double_clicked_where_;
  std::optional<QPointF> third_click_at_;
  std::optional<std::pair<int, int>> clicked_line_;
};

}  // namespace mw::views::editor
