#include "desktop/views/editor/raw_text_document.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuickItem>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include "desktop/views/editor/raw_text_layout.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace mw::views::editor {

namespace raw_text_document_detail {

// A block joined by deletions is parted again past this many lines.
constexpr int kLinesToPart = 4 * RawTextDocument::kLinesPerBlock;

}  // namespace raw_text_document_detail

void RawTextDocument::set_document(QQuickTextDocument* document) {
  if (document == document_) return;
  if (QObject* old = item()) old->removeEventFilter(this);
  document_ = document;
  watch(document != nullptr ? document->textDocument() : nullptr);
  redraw_through_item();
  if (QObject* now = item()) now->installEventFilter(this);
  emit documentChanged();
}

QObject* RawTextDocument::item() const { return document_ ? document_->parent() : nullptr; }

void RawTextDocument::set_grouped(bool grouped) {
  if (grouped_ == grouped) return;
  grouped_ = grouped;
  emit groupedChanged();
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
  if (grouped_) text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

QString RawTextDocument::document_text(const QString& text) {
  set_grouped(!text.contains(QChar::LineSeparator));
  return grouped_ ? grouped_text(text) : text;
}

QString RawTextDocument::grouped_text(const QString& text, int lines) {
  QString grouped = text;
  int count = 0;
  for (qsizetype i = 0; i < grouped.size(); ++i) {
    if (grouped.at(i) != QLatin1Char('\n')) continue;
    // Qt reads CR before a separator as a line break of its own.
    if (i > 0 && grouped.at(i - 1) == QLatin1Char('\r')) {
      count = 0;
      continue;
    }
    if (++count % std::max(1, lines) != 0) grouped[i] = QChar::LineSeparator;
  }
  return grouped;
}

bool RawTextDocument::refuses(const QString& text) const { return grouped_ && text.contains(QChar::LineSeparator); }

void RawTextDocument::replace(int from, int to, const QString& text) {
  if (watched_ == nullptr) return;
  QString put = text;
  if (grouped_) {
    if (put.contains(QChar::LineSeparator)) {
      put.remove(QChar::LineSeparator);
      emit lineSeparatorRefused();
    }
    put = grouped_text(put);
  }
  const int last = std::max(0, watched_->characterCount() - 1);
  QTextCursor cursor(watched_);
  cursor.setPosition(std::clamp(std::min(from, to), 0, last));
  cursor.setPosition(std::clamp(std::max(from, to), 0, last), QTextCursor::KeepAnchor);
  cursor.insertText(put);
}

bool RawTextDocument::paste(int from, int to) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return false;
  replace(from, to, data->text());
  return true;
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
  if (!change || watched_ == nullptr || regrouping_) return;
  draw_only_what_is_in_view();
  // Qt counts the document's closing block break, which no text holds.
  const int length = std::max(0, watched_->characterCount() - 1);
  const int position = std::clamp(change->position, 0, length);
  const int end = std::clamp(change->position + change->added, position, length);
  const QString inserted = text_between(*watched_, position, end, !grouped_);
  emit edited(position, std::max(0, change->removed - (change->added - (end - position))), inserted);
  // A block grows only by a deletion that joins it with the next, or by
  // lines put into it.
  if (!grouped_ || regroup_due_ || watched_ == nullptr) return;
  if (change->removed == 0 && !inserted.contains(QLatin1Char('\n'))) return;
  const QTextBlock block = watched_->findBlock(position);
  if (!block.isValid() || block.text().count(QChar::LineSeparator) <= raw_text_document_detail::kLinesToPart) return;
  // Not inside the edit, which Qt and the text item are still answering.
  regroup_due_ = true;
  QTimer::singleShot(0, this, [this, position] { regroup_at(position); });
}

void RawTextDocument::regroup_at(int position) {
  regroup_due_ = false;
  if (watched_ == nullptr || !grouped_) return;
  const QTextBlock block = watched_->findBlock(std::clamp(position, 0, std::max(0, watched_->characterCount() - 1)));
  if (!block.isValid() || !block.layout()->preeditAreaText().isEmpty()) return;
  const QString text = block.text();
  if (text.count(QChar::LineSeparator) <= raw_text_document_detail::kLinesToPart) return;
  // A separator replaced right at the caret or the selection's other end
  // would move it past the new break.
  std::vector<int> kept;
  if (QObject* area = item()) {
    for (const char* name : {"cursorPosition", "selectionStart", "selectionEnd"}) kept.push_back(area->property(name).toInt());
  }
  const int start = block.position();
  QTextCursor cursor(watched_);
  regrouping_ = true;
  cursor.beginEditBlock();
  int lines = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != QChar::LineSeparator || ++lines < kLinesPerBlock) continue;
    const int at = start + static_cast<int>(i);
    if (std::find(kept.begin(), kept.end(), at) != kept.end()) continue;
    // One character for another: every position stays the note's.
    cursor.setPosition(at);
    cursor.deleteChar();
    cursor.insertBlock();
    lines = 0;
  }
  cursor.endEditBlock();
  regrouping_ = false;
  emit regrouped();
}

std::pair<int, int> RawTextDocument::line_around(int position) const {
  const QTextBlock block = watched_->findBlock(position);
  if (!block.isValid()) return {position, position};
  const QString text = block.text();
  const int offset = std::clamp(position - block.position(), 0, static_cast<int>(text.size()));
  const int start = offset == 0 ? 0 : static_cast<int>(text.lastIndexOf(QChar::LineSeparator, offset - 1)) + 1;
  auto end = static_cast<int>(text.indexOf(QChar::LineSeparator, offset));
  // With its break, as a third click takes a line.
  if (end >= 0) {
    ++end;
  } else {
    end = static_cast<int>(text.size()) + (block.next().isValid() ? 1 : 0);
  }
  return {block.position() + start, block.position() + end};
}

int RawTextDocument::position_at(QObject* area, QPointF point) const {
  int position = -1;
  QMetaObject::invokeMethod(area, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, point.x()),
                            Q_ARG(qreal, point.y()));
  return position;
}

void RawTextDocument::select_lines(QObject* area, std::pair<int, int> anchor, std::pair<int, int> moving) const {
  // Up from the first line the selection's anchor is the line's end.
  if (moving.first < anchor.first) {
    QMetaObject::invokeMethod(area, "select", Q_ARG(int, anchor.second), Q_ARG(int, moving.first));
  } else {
    QMetaObject::invokeMethod(area, "select", Q_ARG(int, anchor.first), Q_ARG(int, std::max(anchor.second, moving.second)));
  }
}

bool RawTextDocument::eventFilter(QObject* watched, QEvent* event) {
  QObject* area = item();
  if (watched != area || area == nullptr || watched_ == nullptr || !grouped_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        double_clicked_at_ = std::chrono::steady_clock::now();
        double_clicked_where_ = mouse->position();
      }
      return false;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      clicked_line_.reset();
      third_click_at_.reset();
      const auto at = std::exchange(double_clicked_at_, std::nullopt);
      const QStyleHints* hints = QGuiApplication::styleHints();
      if (mouse->button() != Qt::LeftButton || !at ||
          std::chrono::steady_clock::now() - *at > std::chrono::milliseconds(hints->mouseDoubleClickInterval()) ||
          (mouse->position() - double_clicked_where_).manhattanLength() >= hints->startDragDistance()) {
        return false;
      }
      // The item selects the whole block for a third click, at the press or
      // (a text area waiting to tell a press and hold) as the button moves
      // or comes up; the line is wanted.
      third_click_at_ = mouse->position();
      area->event(event);
      take_line_of_third_click(area);
      return true;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!third_click_at_ || !mouse->buttons().testFlag(Qt::LeftButton)) return false;
      area->event(event);
      take_line_of_third_click(area);
      // Dragged on, it takes whole lines.
      const int position = position_at(area, mouse->position());
      if (clicked_line_ && position >= 0) select_lines(area, *clicked_line_, line_around(position));
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!third_click_at_) return false;
      area->event(event);
      take_line_of_third_click(area);
      const int position = position_at(area, mouse->position());
      if (clicked_line_ && position >= 0) {
        select_lines(area, *clicked_line_, line_around(position));
        // What a middle click pastes, as the item leaves it for a selection
        // made with the mouse.
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard->supportsSelection()) {
          const int from = area->property("selectionStart").toInt();
          const int to = area->property("selectionEnd").toInt();
          clipboard->setText(text_between(*watched_, from, to, !grouped_), QClipboard::Selection);
        }
      }
      third_click_at_.reset();
      clicked_line_.reset();
      return true;
    }
    default:
      return false;
  }
}

void RawTextDocument::take_line_of_third_click(QObject* area) {
  if (!third_click_at_ || clicked_line_) return;
  const int start = area->property("selectionStart").toInt();
  const QTextBlock block = watched_->findBlock(start);
  if (!block.isValid() || block.position() != start ||
      area->property("selectionEnd").toInt() < block.position() + block.length() - 1) {
    return;
  }
  const int position = position_at(area, *third_click_at_);
  if (position < 0) return;
  clicked_line_ = line_around(position);
  select_lines(area, *clicked_line_, *clicked_line_);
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

QString RawTextDocument::text_between(const QTextDocument& document, int from, int to, bool separators_kept) {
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
  if (!separators_kept) text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace mw::views::editor
