#include "desktop/views/editor/raw_text_document.hpp"

#include <QQuickItem>
#include <QTextBlock>

#include "desktop/views/editor/raw_text_layout.hpp"

#include <algorithm>
#include <utility>

namespace mw::views::editor {

void RawTextDocument::set_document(QQuickTextDocument* document) {
  if (document == document_) return;
  document_ = document;
  watch(document != nullptr ? document->textDocument() : nullptr);
  redraw_through_item();
  emit documentChanged();
}

void RawTextDocument::redraw_through_item() {
  auto* item = document_ ? qobject_cast<QQuickItem*>(document_->parent()) : nullptr;
  auto* layout = watched_ ? qobject_cast<RawTextLayout*>(watched_->documentLayout()) : nullptr;
  if (item == nullptr || layout == nullptr) return;
  // The item connected its slot to the layout it made, which is gone; the
  // slot is private, reached by its name.
  if (!connect(layout, SIGNAL(updateBlock(QTextBlock)), item, SLOT(invalidateBlock(QTextBlock)), Qt::UniqueConnection)) {
    qWarning("The raw view's text item has no invalidateBlock(QTextBlock): restyled lines are not redrawn");
  }
}

void RawTextDocument::watch(QTextDocument* document) {
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = document;
  change_.reset();
  if (document == nullptr) return;
  document->setUndoRedoEnabled(false);
  // Also what makes the document report its edits: only a laid-out one does.
  if (qobject_cast<RawTextLayout*>(document->documentLayout()) == nullptr) {
    document->setDocumentLayout(new RawTextLayout(document));
  }
  connect(document, &QTextDocument::contentsChange, this, &RawTextDocument::take_change);
  connect(document, &QTextDocument::contentsChanged, this, &RawTextDocument::send_change);
}

bool RawTextDocument::undo_redo_enabled() const {
  if (watched_ == nullptr) return true;
  return watched_->isUndoRedoEnabled();
}

QString RawTextDocument::text() const {
  if (watched_ == nullptr) return {};
  // What `text_between` gives for all of it, in one pass.
  QString text = watched_->toRawText();
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

void RawTextDocument::take_change(int position, int removed, int added) {
  if (!change_) {
    change_ = Change{position, removed, added};
    return;
  }
  // Two reports before the end of one edit: one change over both.
  const Change first = *change_;
  const int from = std::min(first.position, position);
  const int end = std::max(first.position + first.added, position + removed);
  const int old_end = end - (first.added - first.removed);
  const int new_end = end + (added - removed);
  change_ = Change{from, old_end - from, new_end - from};
}

void RawTextDocument::send_change() {
  const std::optional<Change> change = std::exchange(change_, std::nullopt);
  if (!change || watched_ == nullptr) return;
  draw_only_what_is_in_view();
  // Qt counts the document's closing block break, which no text holds.
  const int length = std::max(0, watched_->characterCount() - 1);
  const int position = std::clamp(change->position, 0, length);
  const int end = std::clamp(change->position + change->added, position, length);
  emit edited(position, std::max(0, change->removed - (change->added - (end - position))),
              text_between(*watched_, position, end));
}

void RawTextDocument::draw_only_what_is_in_view() {
  // The text item decides this only when its whole text is set, so a note
  // grown long by a paste would go on drawing all of it on every key.
  auto* item = document_ ? qobject_cast<QQuickItem*>(document_->parent()) : nullptr;
  if (item == nullptr || watched_ == nullptr) return;
  const bool long_text = watched_->characterCount() - 1 > kLongText;
  if (item->flags().testFlag(QQuickItem::ItemObservesViewport) == long_text) return;
  item->setFlag(QQuickItem::ItemObservesViewport, long_text);
  item->update();
}

QString RawTextDocument::text_between(const QTextDocument& document, int from, int to) {
  QString text;
  if (to <= from) return text;
  text.reserve(to - from);
  for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
    const int start = block.position();
    const QString line = block.text();
    const int begin = std::max(from, start) - start;
    const int stop = std::min(to, start + static_cast<int>(line.size())) - start;
    if (begin < stop) text.append(QStringView(line).mid(begin, stop - begin));
    // The block's break, unless it is the document's last.
    const int separator = start + static_cast<int>(line.size());
    if (separator >= from && separator < to && block.next().isValid()) text.append(QLatin1Char('\n'));
  }
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace mw::views::editor
