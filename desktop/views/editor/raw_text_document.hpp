#pragma once

// What the raw view's text document is told and tells beyond the
// highlighter: its own undo history is off, so that the screen's history is
// the only one and Qt's never records the screen's text replacements as
// steps; and each change of its text goes out as the edit it was (where,
// how many characters went, the ones that came), so that nobody reads the
// whole text for a keystroke. The view's text item draws only the part of
// a long text in view, however the text grew long. The document is laid
// out by `RawTextLayout`, which lays out only the blocks a change touched.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QTextDocument>

#include <optional>

namespace mw::views::editor {

// Not final: QML makes its instances through a class of its own.
class RawTextDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE set_document NOTIFY documentChanged)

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

  // The characters of [from, to) as the note holds them: each block break
  // and line separator an LF, every other character as it is (a
  // no-break space stays one).
  [[nodiscard]] static QString text_between(const QTextDocument& document, int from, int to);

 signals:
  void documentChanged();
  // The text changed: `removed` characters at `position` are now
  // `inserted`. Sent once Qt has laid the change out. A report of formats
  // alone comes as the same characters again.
  void edited(int position, int removed, const QString& inserted);

 private:
  // A change reported, waiting for the end of Qt's edit.
  struct Change {
    int position = 0;
    int removed = 0;
    int added = 0;
  };

  void take_change(int position, int removed, int added);
  void send_change();
  void draw_only_what_is_in_view();
  void redraw_through_item();

  // Where Qt's text item starts drawing only what is in view, in characters.
  static constexpr int kLongText = 10000;

  QPointer<QQuickTextDocument> document_;
  QPointer<QTextDocument> watched_;
  std::optional<Change> change_;
};

}  // namespace mw::views::editor
