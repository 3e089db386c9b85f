#include "desktop/views/editor/raw_text_document.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTimer>

#include "desktop/views/editor/raw_text_layout.hpp"
#include "desktop/views/editor/raw_text_pieces.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace mw::views::editor {

namespace raw_text_document_detail {

// A block joined by deletions is parted again past this many lines.
constexpr int kLinesToPart = 4 * RawTextDocument::kLinesPerBlock;
// A piece grown by typing is parted again past this length.
constexpr int kPieceToPart = 2 * raw_text_pieces::kPieceLength;
// A block of several lines grown past this is parted into groups again.
constexpr int kGroupToPart = 2 * raw_text_pieces::kGroupLength;

}  // namespace raw_text_document_detail

void RawTextDocument::set_document(QQuickTextDocument* document) {
  if (document == document_) return;
  if (QObject* old = item()) old->removeEventFilter(this);
  document_ = document;
  watch(document != nullptr ? document->textDocument() : nullptr);
  redraw_through_item();
  if (QObject* now = item()) now->installEventFilter(this);
  // A copy or cut across a break between pieces: the text item's own puts
  // a line feed there.
  QClipboard* clipboard = QGuiApplication::clipboard();
  disconnect(clipboard, nullptr, this, nullptr);
  connect(clipboard, &QClipboard::dataChanged, this, [this] { mend_copied_text(QClipboard::Clipboard); });
  connect(clipboard, &QClipboard::selectionChanged, this, [this] { mend_copied_text(QClipboard::Selection); });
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
  // Heights found by the layout's slices, after the text went in, change
  // the item's size too (its slot, private as the one above).
  connect(layout, SIGNAL(documentSizeChanged(QSizeF)), item, SLOT(updateSize()), Qt::UniqueConnection);
  // The scene graph asks for every block's place as it takes the item's
  // nodes: the blocks of a long text still being laid out answer with
  // their guesses there, unless they are in view.
  const QPointer<QQuickItem> shown(item);
  layout->set_viewport([shown] {
    if (shown.isNull()) return QRectF();
    // The document sits inside the item's padding.
    const QPointF origin(shown->property("leftPadding").toReal(), shown->property("topPadding").toReal());
    return shown->clipRect().translated(-origin);
  });
  const QPointer<RawTextLayout> laid(layout);
  const auto follow_window = [laid](QQuickWindow* window) {
    if (window == nullptr || laid.isNull()) return;
    connect(window, &QQuickWindow::beforeSynchronizing, laid, [laid] { if (laid) laid->set_syncing(true); }, Qt::DirectConnection);
    connect(window, &QQuickWindow::afterSynchronizing, laid, [laid] { if (laid) laid->set_syncing(false); }, Qt::DirectConnection);
  };
  follow_window(item->window());
  connect(item, &QQuickItem::windowChanged, layout, follow_window);
}

bool RawTextDocument::laying_out() const {
  const auto* layout = watched_ ? qobject_cast<RawTextLayout*>(watched_->documentLayout()) : nullptr;
  return layout != nullptr && layout->laying_out();
}

void RawTextDocument::watch(QTextDocument* document) {
  if (watched_) disconnect(watched_, nullptr, this, nullptr);
  watched_ = document;
  change_.reset();
  if (document == nullptr) return;
  document->setUndoRedoEnabled(false);
  // What another document was given says nothing of this one.
  piece_starts_.clear();
  shown_starts_.reset();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (raw_text_pieces::continues_line(block)) piece_starts_.push_back(block.position());
  }
  note_length_ = note_length();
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
  if (!piece_starts_.empty()) {
    // The breaks between pieces are none of the note's.
    QString joined;
    joined.reserve(text.size());
    qsizetype from = 0;
    for (const int start : piece_starts_) {
      const qsizetype at = start - 1;
      if (at < from || at >= text.size()) continue;
      joined.append(QStringView(text).sliced(from, at - from));
      from = at + 1;
    }
    joined.append(QStringView(text).sliced(from));
    text = std::move(joined);
  }
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  if (grouped_) text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

QString RawTextDocument::document_text(const QString& text) {
  set_grouped(!text.contains(QChar::LineSeparator));
  Shown shown = shown_text(text, grouped_ ? kLinesPerBlock : 1);
  // Marked once the view holds it.
  shown_length_ = shown.length;
  shown_starts_ = std::move(shown.piece_starts);
  return std::move(shown.text);
}

QString RawTextDocument::grouped_text(const QString& text, int lines) { return shown_text(text, lines).text; }

RawTextDocument::Shown RawTextDocument::shown_text(const QString& text, int lines) {
  Shown shown;
  QString& out = shown.text;
  out.reserve(text.size() + text.size() / raw_text_pieces::kPieceLength + 1);
  const int per_block = std::max(1, lines);
  int count = 0;
  // The characters of the block being filled.
  qsizetype group_length = 0;
  bool long_before = false;
  // CR LF pairs put out so far, each one block break in Qt's document.
  int pairs = 0;
  qsizetype start = 0;
  while (true) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = text.size();
    const QStringView line = QStringView(text).sliced(start, end - start);
    const std::vector<int> cuts = raw_text_pieces::piece_starts(line);
    if (start > 0) {
      // The line feed before this line. Qt reads CR before a separator as
      // a line break of its own; a long line has blocks of its own.
      const bool after_cr = start >= 2 && text.at(start - 2) == QLatin1Char('\r');
      pairs += after_cr ? 1 : 0;
      if (after_cr || long_before || !cuts.empty() ||
          group_length + 1 + line.size() > raw_text_pieces::kGroupLength) {
        out += QLatin1Char('\n');
        count = 0;
        group_length = 0;
      } else if (++count % per_block != 0) {
        out += QChar(QChar::LineSeparator);
        ++group_length;
      } else {
        out += QLatin1Char('\n');
        group_length = 0;
      }
    }
    group_length += line.size();
    qsizetype from = 0;
    for (const int cut : cuts) {
      out += line.sliced(from, cut - from);
      out += QChar(QChar::ParagraphSeparator);
      shown.piece_starts.push_back(static_cast<int>(out.size()) - pairs);
      from = cut;
    }
    out += line.sliced(from);
    long_before = !cuts.empty();
    if (end >= text.size()) break;
    start = end + 1;
  }
  shown.length = static_cast<int>(out.size()) - pairs;
  return shown;
}

bool RawTextDocument::holds_long_line(const QString& text) const {
  if (text.size() <= raw_text_pieces::kLongLine) return false;
  qsizetype start = 0;
  while (start < text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), start);
    if (end < 0) end = text.size();
    if (end - start > raw_text_pieces::kLongLine) return true;
    start = end + 1;
  }
  return false;
}

bool RawTextDocument::refuses(const QString& text) const { return grouped_ && text.contains(QChar::LineSeparator); }

void RawTextDocument::replace(int from, int to, const QString& text) {
  if (watched_ == nullptr) return;
  QString put = text;
  if (grouped_ && put.contains(QChar::LineSeparator)) {
    put.remove(QChar::LineSeparator);
    emit lineSeparatorRefused();
  }
  const Shown shown = shown_text(put, grouped_ ? kLinesPerBlock : 1);
  const int last = std::max(0, watched_->characterCount() - 1);
  const int begin = std::clamp(std::min(from, to), 0, last);
  QTextCursor cursor(watched_);
  cursor.setPosition(begin);
  cursor.setPosition(std::clamp(std::max(from, to), 0, last), QTextCursor::KeepAnchor);
  // A long line pasted goes in in pieces, marked before the edit is
  // reported, never laid out whole.
  cursor.beginEditBlock();
  cursor.insertText(shown.text);
  for (const int start : shown.piece_starts) {
    QTextBlock block = watched_->findBlock(begin + start);
    if (block.position() == begin + start) block.setUserState(raw_text_pieces::kContinuesLine);
  }
  marking_ = !shown.piece_starts.empty();
  cursor.endEditBlock();
  marking_ = false;
}

bool RawTextDocument::paste(int from, int to) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return false;
  replace(from, to, data->text());
  return true;
}

int RawTextDocument::note_length() const {
  if (watched_ == nullptr) return 0;
  return std::max(0, watched_->characterCount() - 1) - static_cast<int>(piece_starts_.size());
}

int RawTextDocument::note_position(int position) const {
  const auto before = std::upper_bound(piece_starts_.begin(), piece_starts_.end(), position) - piece_starts_.begin();
  return position - static_cast<int>(before);
}

int RawTextDocument::view_position(int position) const {
  // A piece's start less the pieces before it never falls: those at or
  // before the note's position (and one past it: the break's far side).
  std::size_t low = 0;
  std::size_t high = piece_starts_.size();
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    if (piece_starts_[middle] - static_cast<int>(middle) <= position + 1) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  const int length = watched_ != nullptr ? std::max(0, watched_->characterCount() - 1) : 0;
  return std::clamp(position + static_cast<int>(low), 0, length);
}

void RawTextDocument::follow_pieces(int position, int removed, int added) {
  using raw_text_pieces::continues_line;
  using raw_text_pieces::kContinuesLine;
  const int length = std::max(0, watched_->characterCount() - 1);
  if (shown_starts_ && position == 0 && length == shown_length_ && added >= length) {
    // The text `document_text` gave, now the view's (Qt reports it after
    // the old text's removal, inside one edit).
    std::vector<int> shown = std::exchange(*shown_starts_, {});
    shown_starts_.reset();
    piece_starts_.clear();
    for (const int start : shown) {
      QTextBlock block = watched_->findBlock(start);
      if (block.position() != start) continue;
      block.setUserState(kContinuesLine);
      piece_starts_.push_back(start);
    }
    return;
  }
  QTextBlock first = watched_->findBlock(std::min(position, length));
  if (!first.isValid()) first = watched_->lastBlock();
  const bool first_continues = std::binary_search(piece_starts_.begin(), piece_starts_.end(), first.position());
  const auto gone = std::upper_bound(piece_starts_.begin(), piece_starts_.end(), position);
  const auto kept = std::upper_bound(gone, piece_starts_.end(), position + removed);
  const bool dropped = gone != kept;
  for (auto after = kept; after != piece_starts_.end(); ++after) *after += added - removed;
  const auto at = piece_starts_.erase(gone, kept);
  // A break of the user's starts a block afresh: only a report of formats
  // over pieces, or this object's own parting, leaves marks inside.
  if (dropped || regrouping_ || marking_) {
    std::vector<int> found;
    for (QTextBlock block = first.next(); block.isValid() && block.position() <= position + added;
         block = block.next()) {
      if (continues_line(block)) found.push_back(block.position());
    }
    piece_starts_.insert(at, found.begin(), found.end());
  }
  // Qt gives a block joined with the one after it that one's state; it
  // goes on with the line above only if its first part did.
  if (continues_line(first) != first_continues) first.setUserState(first_continues ? kContinuesLine : -1);
}

void RawTextDocument::take_change(int position, int removed, int added) {
  if (watched_ != nullptr) follow_pieces(position, removed, added);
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
  shown_starts_.reset();
  const std::optional<Change> change = std::exchange(change_, std::nullopt);
  if (!change || watched_ == nullptr || regrouping_) return;
  draw_only_what_is_in_view();
  // Qt counts the document's closing block break, which no text holds.
  const int length = std::max(0, watched_->characterCount() - 1);
  const int position = std::clamp(change->position, 0, length);
  const int end = std::clamp(change->position + change->added, position, length);
  const QString inserted = text_between(*watched_, position, end, !grouped_);
  // What went is told by the note's length: Qt's count holds the breaks
  // between pieces, and sometimes the closing one.
  const int before = std::exchange(note_length_, note_length());
  const int removed = std::max(0, static_cast<int>(inserted.size()) + before - note_length_);
  // (A break between pieces alone changed no character of the note.)
  if (removed > 0 || !inserted.isEmpty()) emit edited(note_position(position), removed, inserted);
  if (regroup_due_ || watched_ == nullptr) return;
  // A block grows past its size by a deletion that joins it with the
  // next, by lines put into it, or a line of it by typing.
  bool due = false;
  for (QTextBlock block = watched_->findBlock(position); block.isValid() && !due; block = block.next()) {
    due = wants_parting(block);
    if (block.position() + block.length() > end) break;
  }
  if (!due) return;
  // Not inside the edit, which Qt and the text item are still answering.
  regroup_due_ = true;
  QTimer::singleShot(0, this, [this, position, end] { part_between(position, end); });
}

bool RawTextDocument::wants_parting(const QTextBlock& block) const {
  using raw_text_pieces::continues_line;
  const int length = block.length() - 1;
  const bool starts_on = continues_line(block);
  const bool goes_on = continues_line(block.next());
  if (length <= raw_text_document_detail::kLinesToPart && !starts_on && !goes_on) return false;
  const QString text = block.text();
  if (grouped_ && text.count(QChar::LineSeparator) > raw_text_document_detail::kLinesToPart) return true;
  if (grouped_ && length > raw_text_document_detail::kGroupToPart && text.contains(QChar::LineSeparator)) return true;
  // Lines joined to a long one's pieces go back to blocks of their own.
  if ((starts_on || goes_on) && grouped_ && text.contains(QChar::LineSeparator)) return true;
  if (length <= raw_text_document_detail::kPieceToPart) return false;
  qsizetype start = 0;
  while (true) {
    qsizetype end = grouped_ ? text.indexOf(QChar::LineSeparator, start) : -1;
    if (end < 0) end = text.size();
    const bool chained = (start == 0 && starts_on) || (end == text.size() && goes_on);
    if (end - start > (chained ? raw_text_document_detail::kPieceToPart : raw_text_pieces::kLongLine)) return true;
    if (end >= text.size()) return false;
    start = end + 1;
  }
}

void RawTextDocument::part_between(int from, int to) {
  regroup_due_ = false;
  if (watched_ == nullptr) return;
  const int length = std::max(0, watched_->characterCount() - 1);
  const QTextBlock first = watched_->findBlock(std::clamp(from, 0, length));
  const QTextBlock last = watched_->findBlock(std::clamp(to, 0, length));
  if (!first.isValid()) return;
  std::vector<int> numbers;
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (block.layout()->preeditAreaText().isEmpty() && wants_parting(block)) numbers.push_back(block.blockNumber());
    if (!last.isValid() || block == last) break;
  }
  if (numbers.empty()) return;
  // A separator replaced right at the caret or the selection's other end
  // would move it past the new break.
  std::vector<int> kept;
  if (QObject* area = item()) {
    for (const char* name : {"cursorPosition", "selectionStart", "selectionEnd"}) kept.push_back(area->property(name).toInt());
  }
  QTextCursor cursor(watched_);
  regrouping_ = true;
  cursor.beginEditBlock();
  // From the last: a block parted moves only the blocks after it.
  for (auto number = numbers.rbegin(); number != numbers.rend(); ++number) {
    part(watched_->findBlockByNumber(*number), kept);
  }
  cursor.endEditBlock();
  regrouping_ = false;
  emit regrouped();
}

void RawTextDocument::part(const QTextBlock& block, const std::vector<int>& kept) {
  using raw_text_pieces::continues_line;
  const QString text = block.text();
  const int start = block.position();
  const auto is_kept = [&](qsizetype offset) {
    return std::find(kept.begin(), kept.end(), start + static_cast<int>(offset)) != kept.end();
  };
  // Offsets of the block: a separator made a block break (one character
  // for another, so every position stays the note's), or a piece break put
  // in before the character there.
  struct Cut {
    qsizetype at;
    bool piece;
  };
  std::vector<Cut> cuts;
  if (grouped_ && (text.count(QChar::LineSeparator) > raw_text_document_detail::kLinesToPart ||
                   text.size() > raw_text_document_detail::kGroupToPart)) {
    // Groups as the note's opening makes them: so many lines, or fewer
    // when they are long.
    int lines = 0;
    qsizetype group_start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text.at(i) != QChar::LineSeparator) continue;
      qsizetype next = text.indexOf(QChar::LineSeparator, i + 1);
      if (next < 0) next = text.size();
      const bool full = ++lines >= kLinesPerBlock || next - group_start > raw_text_pieces::kGroupLength;
      if (!full || is_kept(i)) continue;
      cuts.push_back({i, false});
      lines = 0;
      group_start = i + 1;
    }
  }
  const bool starts_on = continues_line(block);
  const bool goes_on = continues_line(block.next());
  qsizetype line_start = 0;
  while (true) {
    qsizetype line_end = grouped_ ? text.indexOf(QChar::LineSeparator, line_start) : -1;
    if (line_end < 0) line_end = text.size();
    const bool chained = (line_start == 0 && starts_on) || (line_end == text.size() && goes_on);
    const std::vector<int> pieces =
        raw_text_pieces::piece_starts(QStringView(text).sliced(line_start, line_end - line_start),
                                      chained ? raw_text_document_detail::kPieceToPart : raw_text_pieces::kLongLine);
    if (!pieces.empty() || chained) {
      // The line in blocks of its own.
      if (line_start > 0 && !is_kept(line_start - 1)) cuts.push_back({line_start - 1, false});
      for (const int piece : pieces) cuts.push_back({line_start + piece, true});
      if (line_end < text.size() && !is_kept(line_end)) cuts.push_back({line_end, false});
    }
    if (line_end >= text.size()) break;
    line_start = line_end + 1;
  }
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at > b.at; });
  cuts.erase(std::unique(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at == b.at; }),
             cuts.end());
  QTextCursor cursor(watched_);
  // From the last, so each offset still is the block's.
  for (const Cut& cut : cuts) {
    cursor.setPosition(start + static_cast<int>(cut.at));
    if (!cut.piece) cursor.deleteChar();
    cursor.insertBlock();
    if (cut.piece) cursor.block().setUserState(raw_text_pieces::kContinuesLine);
  }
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
  std::pair<int, int> line{block.position() + start, block.position() + end};
  // A long line's pieces are all of it.
  if (start == 0 && raw_text_pieces::continues_line(block)) {
    QTextBlock first = block;
    while (raw_text_pieces::continues_line(first)) first = first.previous();
    line.first = first.position() + static_cast<int>(first.text().lastIndexOf(QChar::LineSeparator)) + 1;
  }
  if (end >= static_cast<int>(text.size()) && raw_text_pieces::continues_line(block.next())) {
    QTextBlock last = block.next();
    while (raw_text_pieces::continues_line(last.next())) last = last.next();
    const QString tail = last.text();
    const auto separator = static_cast<int>(tail.indexOf(QChar::LineSeparator));
    line.second = last.position() + (separator >= 0 ? separator + 1
                                                     : static_cast<int>(tail.size()) + (last.next().isValid() ? 1 : 0));
  }
  return line;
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

void RawTextDocument::mend_copied_text(QClipboard::Mode mode) {
  QObject* area = item();
  if (mending_clipboard_ || piece_starts_.empty() || area == nullptr || watched_ == nullptr) return;
  const int from = area->property("selectionStart").toInt();
  const int to = area->property("selectionEnd").toInt();
  const auto next = std::upper_bound(piece_starts_.begin(), piece_starts_.end(), from);
  if (from >= to || next == piece_starts_.end() || *next > to) return;
  QTextCursor cursor(watched_);
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  // Only the item's own copy of its selection, still selected (a cut
  // copies before it removes).
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard->text(mode) != cursor.selection().toPlainText()) return;
  mending_clipboard_ = true;
  clipboard->setText(text_between(*watched_, from, to, !grouped_), mode);
  mending_clipboard_ = false;
}

void RawTextDocument::step_over_piece_break(QObject* area, int key) const {
  if (area->property("selectionStart").toInt() != area->property("selectionEnd").toInt()) return;
  const int at = area->property("cursorPosition").toInt();
  // The caret at a piece's start or end: the key acts on the character
  // beyond the break, which the note does not hold.
  switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
      if (std::binary_search(piece_starts_.begin(), piece_starts_.end(), at)) {
        area->setProperty("cursorPosition", at - 1);
      }
      break;
    case Qt::Key_Delete:
    case Qt::Key_Right:
      if (std::binary_search(piece_starts_.begin(), piece_starts_.end(), at + 1)) {
        area->setProperty("cursorPosition", at + 1);
      }
      break;
    default:
      break;
  }
}

bool RawTextDocument::eventFilter(QObject* watched, QEvent* event) {
  QObject* area = item();
  if (event->type() == QEvent::KeyPress && watched == area && area != nullptr && !piece_starts_.empty()) {
    step_over_piece_break(area, static_cast<QKeyEvent*>(event)->key());
  }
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
    // The block's break, unless it is the document's last or one between
    // the pieces of a line.
    const int separator = start + static_cast<int>(line.size());
    if (separator >= from && separator < to && block.next().isValid() &&
        !raw_text_pieces::continues_line(block.next())) {
      text.append(QLatin1Char('\n'));
    }
  }
  if (!separators_kept) text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}

}  // namespace mw::views::editor
