#pragma once

// What the raw view's text document is told beyond the highlighter: its
// own undo history is off, so that the screen's history is the only one
// and Qt's never records the screen's text replacements as steps.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>

namespace mw::views::editor {

// Not final: QML makes its instances through a class of its own.
class RawTextDocument : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE set_document NOTIFY documentChanged)

 public:
  explicit RawTextDocument(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] QQuickTextDocument* document() const { return document_; }
  void set_document(QQuickTextDocument* document);

  // The document's own history records nothing (false once a document is
  // given).
  [[nodiscard]] Q_INVOKABLE bool undo_redo_enabled() const;

 signals:
  void documentChanged();

 private:
  QPointer<QQuickTextDocument> document_;
};

}  // namespace mw::views::editor
