#include "desktop/views/editor/raw_text_document.hpp"

#include <QTextDocument>

namespace mw::views::editor {

void RawTextDocument::set_document(QQuickTextDocument* document) {
  if (document == document_) return;
  document_ = document;
  if (document != nullptr && document->textDocument() != nullptr) {
    document->textDocument()->setUndoRedoEnabled(false);
  }
  emit documentChanged();
}

bool RawTextDocument::undo_redo_enabled() const {
  if (document_ == nullptr || document_->textDocument() == nullptr) return true;
  return document_->textDocument()->isUndoRedoEnabled();
}

}  // namespace mw::views::editor
