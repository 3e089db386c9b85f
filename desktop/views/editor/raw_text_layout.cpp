/*
 * Keeps a text document's geometry in parallel vectors indexed by block number, with a tree of
 * partial sums that turns a block number into a y offset and back. Changes enter through
 * `documentChanged`, which keeps the entries, replaces those of the touched blocks or starts over
 * through `lay_out_all`. Blocks left with estimated heights are counted in `waiting_` and finished
 * by the timer-driven `lay_out_slice`, or by `ensure_laid_out` when a rectangle, a hit test or a
 * paint needs their lines. Vectors, tree and flags must agree before a query reads them, so the
 * code that writes heights also brings the tree up to date. Const queries may lay out a block,
 * hence the mutable state.
 */
#include "desktop/views/editor/raw_text_layout.hpp"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHashFunctions>
#include <QMetaMethod>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>

namespace mw::views::editor {
namespace raw_text_layout_detail {

// As Qt's own layout aligns a block: the direction decides what leading and
// trailing mean.
Qt::Alignment visual_alignment(Qt::LayoutDirection direction, Qt::Alignment alignment) {
  if (!(alignment & Qt::AlignHorizontal_Mask)) alignment |= Qt::AlignLeft;
  // Without `AlignAbsolute`, left means leading. In a right-to-left block the XOR flips both bits,
  // so left becomes right and right becomes left. The absolute flag added afterwards marks the
  // result as visual: a second pass through here changes nothing.
  if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
    if (direction == Qt::RightToLeft) alignment ^= (Qt::AlignLeft | Qt::AlignRight);
    alignment |= Qt::AlignAbsolute;
  }
  return alignment;
}

// Lines of an unwrapped document are as long as their text.
constexpr qreal kUnbounded = 1e7;

// A slice's time: the event loop runs between two, so keys and signals
// wait no longer than this.
constexpr qint64 kSliceMs = 8;

}  // namespace raw_text_layout_detail

using raw_text_layout_detail::kUnbounded;
using raw_text_layout_detail::visual_alignment;

// The timer has no interval and fires once, so a slice runs when the event loop next comes round,
// and `lay_out_slice` must start it again while blocks still wait.
RawTextLayout::RawTextLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {
  slice_timer_.setSingleShot(true);
  slice_timer_.setInterval(0);
  connect(&slice_timer_, &QTimer::timeout, this, &RawTextLayout::lay_out_slice);
}

RawTextLayout::Settings RawTextLayout::current_settings() const {
  const QTextDocument* doc = document();
  const QTextOption option = doc->defaultTextOption();
  // The values fill `Settings` by position, so their order must follow its members.
  // `documentChanged` compares the result with the stored settings to tell whether the existing
  // lines still hold.
  return Settings{doc->textWidth(),         doc->defaultFont(),   doc->documentMargin(), option.wrapMode(),
                  option.tabStopDistance(), option.alignment(),   option.flags(),        option.textDirection()};
}

bool RawTextLayout::block_updates_heard() const {
  return isSignalConnected(QMetaMethod::fromSignal(&QAbstractTextDocumentLayout::updateBlock));
}

// Breaks one block into lines and returns its measurements without storing them: the caller puts
// the `Extent` into the vectors and keeps `block_laid_` and `waiting_` in step. The block handle
// is taken by value because the line count is written through it.
RawTextLayout::Extent RawTextLayout::lay_out(QTextBlock block) const {
  ++laid_out_;
  QTextLayout* layout = block.layout();
  const QTextDocument* doc = document();
  const QTextBlockFormat format = block.blockFormat();
  QTextOption option = doc->defaultTextOption();
  const Qt::LayoutDirection direction = block.textDirection();
  option.setTextDirection(direction);
  option.setTabs(format.tabPositions());
  Qt::Alignment alignment = option.alignment();
  // An alignment set on the block itself wins over the document's default.
  if (format.hasProperty(QTextFormat::BlockAlignment)) alignment = format.alignment();
  option.setAlignment(visual_alignment(direction, alignment));
  const qreal page = doc->textWidth();
  // With manual wrapping a line ends only at a line separator in the text, so an unwrapped block
  // gets one line for each stretch between separators.
  if (format.nonBreakableLines() || page < 0) option.setWrapMode(QTextOption::ManualWrap);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);

  const qreal width = page < 0 ? kUnbounded : std::max<qreal>(0, page - 2 * doc->documentMargin());
  Extent extent;
  layout->beginLayout();
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(width);
    line.setPosition(QPointF(0, extent.height));
    extent.height += line.height();
    extent.width = std::max(extent.width, line.naturalTextWidth());
  }
  layout->endLayout();
  // `guess` multiplies by this height, so blocks really laid out improve the estimates made after
  // them.
  if (layout->lineCount() > 0) line_height_ = layout->lineAt(0).height();
  block.setLineCount(layout->lineCount());
  extent.length = block.length();
  extent.text_hash = qHash(block.text());
  return extent;
}

// Estimates a block from its character count alone, without touching its `QTextLayout`. With an
// advance of 8 and a width of 800, 250 characters come to 2000, which is 2.5 widths, so three
// lines with a widest of 800.
RawTextLayout::Extent RawTextLayout::guess(const QTextBlock& block) const {
  const QTextDocument* doc = document();
  const QFontMetricsF metrics(doc->defaultFont());
  const qreal advance = std::max<qreal>(1, metrics.averageCharWidth());
  // A line as tall as the last one laid out: of a monospace font and
  // lines that fit, the guess is the height.
  const qreal line_height = line_height_ > 0 ? line_height_ : metrics.lineSpacing();
  const qreal page = doc->textWidth();
  // At least 1, since `line_of` divides by it and margins can use up the whole page width.
  const qreal width = page < 0 ? kUnbounded : std::max<qreal>(1, page - 2 * doc->documentMargin());
  const QString text = block.text();
  qreal lines = 0;
  qreal widest = 0;
  const auto line_of = [&](qsizetype length) {
    const qreal natural = static_cast<qreal>(length) * advance;
    // An empty stretch still counts as one line, so an empty block gets a height.
    lines += std::max<qreal>(1, std::ceil(natural / width));
    widest = std::max(widest, std::min(natural, width));
  };
  qsizetype start = 0;
  for (qsizetype at = text.indexOf(QChar::LineSeparator); at >= 0; at = text.indexOf(QChar::LineSeparator, start)) {
    line_of(at - start);
    start = at + 1;
  }
  line_of(text.size() - start);
  // Its hash is none a laid-out block has: the block is laid out when
  // a change reaches it.
  return Extent{lines * line_height, widest, block.length(), 0};
}

// Makes sure a block has real lines before its layout is read. The flag tells whether it was laid
// out at the present settings, the line count whether those lines still exist; both must hold to
// skip the work.
void RawTextLayout::ensure_laid_out(const QTextBlock& block) const {
  if (!block.isValid()) return;
  const auto number = static_cast<std::size_t>(block.blockNumber());
  if (number >= heights_.size()) return;
  if (block_laid_[number] != 0 && block.layout()->lineCount() > 0) return;
  // Only a block that was still waiting is taken off the count. One that merely lost its lines
  // left it earlier, and counting it twice would end the slices too soon.
  if (block_laid_[number] == 0) {
    block_laid_[number] = 1;
    --waiting_;
  }
  set_extent(static_cast<int>(number), lay_out(block));
}

// Measures the document from its start and resets all bookkeeping. Real layouts come first, so the
// guesses that follow can use a line height taken at the new settings.
void RawTextLayout::lay_out_all() {
  settings_ = current_settings();
  laid_ = true;
  const QTextDocument* doc = document();
  heights_.assign(static_cast<std::size_t>(doc->blockCount()), 0);
  widths_.assign(heights_.size(), 0);
  lengths_.assign(heights_.size(), 0);
  text_hashes_.assign(heights_.size(), 0);
  block_laid_.assign(heights_.size(), 0);
  waiting_ = static_cast<int>(heights_.size());
  next_waiting_ = 0;
  long long characters = 0;
  std::size_t number = 0;
  for (QTextBlock block = doc->begin(); block.isValid() && number < heights_.size(); block = block.next(), ++number) {
    // Tested before the block is measured, so a block is not cut at the limit: with 65,000
    // characters done, the next one is laid out in full whatever its length.
    const bool now = characters < kLaidAtOnce;
    const Extent extent = now ? lay_out(block) : guess(block);
    if (now) {
      block_laid_[number] = 1;
      --waiting_;
      next_waiting_ = static_cast<int>(number) + 1;
      characters += extent.length;
    }
    heights_[number] = extent.height;
    widths_[number] = extent.width;
    lengths_[number] = extent.length;
    text_hashes_[number] = extent.text_hash;
  }
  // The loop wrote heights directly, so the tree is built once here in a single pass instead of
  // being adjusted for each block.
  rebuild_tree();
  if (waiting_ > 0) {
    slice_timer_.start();
  } else {
    slice_timer_.stop();
  }
}

// Works through waiting blocks from `next_waiting_`, replacing guesses with measured extents, and
// starts the timer again if some remain.
void RawTextLayout::lay_out_slice() {
  if (waiting_ <= 0) return;
  QElapsedTimer clock;
  clock.start();
  const qreal old_height = reported_height_;
  int moved = -1;
  auto number = static_cast<std::size_t>(std::max(0, next_waiting_));
  for (QTextBlock block = document()->findBlockByNumber(static_cast<int>(number));
       block.isValid() && number < heights_.size(); block = block.next(), ++number) {
    if (block_laid_[number] != 0) continue;
    // Read before `set_extent` overwrites it, to find the first block whose guess was off.
    const qreal guessed = heights_[number];
    set_extent(static_cast<int>(number), lay_out(block));
    block_laid_[number] = 1;
    --waiting_;
    if (moved < 0 && heights_[number] != guessed) moved = static_cast<int>(number);
    // The clock is read after a block is finished, so a slice always gets at least one waiting
    // block done, and a very long block can overrun the time.
    if (waiting_ == 0 || clock.elapsed() >= raw_text_layout_detail::kSliceMs) {
      // Leaving the loop skips its own increment; without this the next slice would begin at the
      // block just finished.
      ++number;
      break;
    }
  }
  next_waiting_ = static_cast<int>(number);
  report_size(old_height);
  // What lies below a guess that was wrong moved.
  if (moved >= 0) emit update(QRectF(0, top_of(moved), kUnbounded, kUnbounded));
  if (waiting_ > 0) slice_timer_.start();
}

// The old flags leave the count before they are erased and the new ones join it after. With flags
// 1, 0, 0, 1 and blocks 1 to 2 replaced by one laid-out block, `waiting_` goes from 2 to 0. When
// `old_last` is `first - 1` nothing is erased and the blocks are purely inserted.
void RawTextLayout::follow_waiting(int first, int old_last, const std::vector<char>& laid) {
  const auto begin = block_laid_.begin() + first;
  const auto end = block_laid_.begin() + old_last + 1;
  waiting_ -= static_cast<int>(std::count(begin, end, 0));
  block_laid_.erase(begin, end);
  block_laid_.insert(block_laid_.begin() + first, laid.begin(), laid.end());
  waiting_ += static_cast<int>(std::count(laid.begin(), laid.end(), 0));
  // No waiting block may lie before this number, or the slices would pass it by. Too low a number
  // is harmless, as they skip blocks already laid out.
  next_waiting_ = std::min(next_waiting_, first);
}

void RawTextLayout::documentChanged(int from, int removed, int added) {
  QTextDocument* doc = document();
  // The height last announced, not the present sum: blocks laid out on demand may have changed the
  // sum since, and `report_size` then still sees the difference.
  const qreal old_height = reported_height_;
  const int count = doc->blockCount();
  const Settings now = current_settings();
  // Qt asks for everything again this way after a change of width, font or
  // margin, even to the same value: with the same settings nothing moved.
  const bool everything = from == 0 && removed == 0 && added == doc->characterCount();
  if (!laid_ || now != settings_) {
    lay_out_all();
    report_size(old_height);
    emit update(QRectF(0, 0, kUnbounded, kUnbounded));
    return;
  }
  // (A text put in whole reports the same way: then the length moved.)
  if (everything && count == static_cast<int>(heights_.size()) &&
      std::accumulate(lengths_.begin(), lengths_.end(), 0LL) == doc->characterCount()) {
    return;
  }

  QTextBlock first = doc->findBlock(from);
  if (!first.isValid()) first = doc->lastBlock();
  QTextBlock last = doc->findBlock(from + added);
  if (!last.isValid()) last = doc->lastBlock();
  const int first_number = first.blockNumber();
  // Vectors still hold the numbering from before the change, so this is how many blocks came, or
  // went when negative.
  const int grown = count - static_cast<int>(heights_.size());
  if (last.blockNumber() > first_number && last.position() == from + added) {
    // A change that ends where a block starts (a block's formats reported
    // with its break) left that block alone if, before it, the same block
    // started where the removed characters ended.
    const int kept = last.blockNumber() - grown;
    if (kept > first_number && kept < static_cast<int>(lengths_.size())) {
      // Text before `from` did not move, so the first block starts where it did before the change
      // and the stored lengths can be added to its present position.
      int old_end = first.position();
      for (int number = first_number; number < kept; ++number) old_end += lengths_[static_cast<std::size_t>(number)];
      // (Still with its lines: Qt may have given it a new layout.)
      if (old_end == from + removed && lengths_[static_cast<std::size_t>(kept)] == last.length() &&
          last.layout()->lineCount() > 0) {
        last = last.previous();
      }
    }
  }
  const int last_number = std::max(first_number, last.blockNumber());
  // The blocks the change replaced, by their numbers before it.
  const int old_last = last_number - grown;
  // `first_number - 1` is allowed and means that no old block was replaced. Anything lower, or
  // past the stored entries, cannot be matched to the old numbering, so everything is measured
  // again.
  if (old_last < first_number - 1 || old_last >= static_cast<int>(heights_.size())) {
    lay_out_all();
    report_size(old_height);
    emit update(QRectF(0, 0, kUnbounded, kUnbounded));
    return;
  }
  std::vector<Extent> extents;
  extents.reserve(static_cast<std::size_t>(last_number - first_number + 1));
  // Which of them were laid out; past `kLaidAtOnce` characters of a text
  // put in, the rest wait for the slices.
  std::vector<char> laid;
  laid.reserve(extents.capacity());
  long long characters = 0;
  for (QTextBlock block = first;; block = block.next()) {
    // A block that kept its lines and the text it was laid out with did
    // not change: Qt marks whole ranges dirty (for a colour of the text
    // item, say), and each block a change touches is laid out once, not
    // again for every report that covers it.
    const auto at = static_cast<std::size_t>(block.blockNumber());
    // Stored entries can be compared by number only while the block count is unchanged. The cheap
    // checks come first, so the text is hashed only when the length already matches.
    if (grown == 0 && block_laid_[at] != 0 && block.layout()->lineCount() > 0 && lengths_[at] == block.length() &&
        text_hashes_[at] == qHash(block.text())) {
      extents.push_back({heights_[at], widths_[at], lengths_[at], text_hashes_[at]});
      laid.push_back(1);
    } else if (characters < kLaidAtOnce) {
      extents.push_back(lay_out(block));
      laid.push_back(1);
      characters += extents.back().length;
    } else {
      extents.push_back(guess(block));
      laid.push_back(0);
    }
    if (block == last || !block.next().isValid()) break;
  }
  if (grown == 0) {
    for (std::size_t i = 0; i < extents.size(); ++i) {
      const auto at = static_cast<std::size_t>(first_number) + i;
      set_extent(static_cast<int>(at), extents[i]);
      // Uses the old flag, so it must come before the flag is overwritten: a laid-out block that
      // is now only guessed adds one, a waiting block now laid out takes one away.
      waiting_ += (block_laid_[at] != 0 ? 1 : 0) - (laid[i] != 0 ? 1 : 0);
      block_laid_[at] = laid[i];
    }
    next_waiting_ = std::min(next_waiting_, first_number);
  } else {
    follow_waiting(first_number, old_last, laid);
    // Blocks came or went: the tree is built again (a walk over numbers,
    // never over the document's blocks).
    const auto begin = static_cast<std::ptrdiff_t>(first_number);
    const auto end = static_cast<std::ptrdiff_t>(old_last + 1);
    // Swaps the old range of one vector for one field of the new extents. Offsets are captured
    // rather than iterators, because each call works on another vector and erasing invalidates
    // iterators.
    const auto replace = [&](auto& kept, auto field) {
      kept.erase(kept.begin() + begin, kept.begin() + end);
      std::vector<std::decay_t<decltype(kept.front())>> put;
      put.reserve(extents.size());
      for (const Extent& extent : extents) put.push_back(extent.*field);
      kept.insert(kept.begin() + begin, put.begin(), put.end());
    };
    replace(heights_, &Extent::height);
    replace(widths_, &Extent::width);
    replace(lengths_, &Extent::length);
    replace(text_hashes_, &Extent::text_hash);
    rebuild_tree();
  }
  report_size(old_height);
  if (waiting_ > 0 && !slice_timer_.isActive()) slice_timer_.start();
  const qreal top = top_of(first_number);
  emit update(QRectF(0, top, kUnbounded, grown == 0 ? top_of(last_number + 1) - top : kUnbounded));
}

void RawTextLayout::report_size(qreal old_height) {
  // Stored before the signal goes out, so a slot that calls back in already finds the new height.
  reported_height_ = blocks_height();
  if (reported_height_ != old_height) emit documentSizeChanged(documentSize());
}

// Replaces one block's entries and passes the height difference on to the tree. The number must be
// in range and the tree as long as `heights_`.
void RawTextLayout::set_extent(int number, Extent extent) const {
  const auto at = static_cast<std::size_t>(number);
  widths_[at] = extent.width;
  lengths_[at] = extent.length;
  text_hashes_[at] = extent.text_hash;
  const qreal change = extent.height - heights_[at];
  if (change == 0) return;
  heights_[at] = extent.height;
  // `i & (~i + 1)` is the lowest set bit of `i`. Counting from 1, a change to node 5 in a tree of
  // 8 also reaches 6 and 8, the nodes whose sums include it.
  for (std::size_t i = at + 1; i <= tree_.size(); i += i & (~i + 1)) tree_[i - 1] += change;
}

// Linear build: each node, complete when its turn comes, adds its sum to its parent, so the order
// must be ascending. Heights 10, 20, 30, 40 give 10, 30, 30, 100.
void RawTextLayout::rebuild_tree() const {
  tree_ = heights_;
  for (std::size_t i = 1; i <= tree_.size(); ++i) {
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= tree_.size()) tree_[parent - 1] += tree_[i - 1];
  }
}

// Sums the heights of the blocks before `number`. With heights 10, 20, 30, 40, block 3 adds nodes
// 3 and 2, 30 + 30 = 60. The clamp lets the block count itself be passed, which gives the total
// height.
qreal RawTextLayout::top_of(int number) const {
  qreal sum = 0;
  for (auto i = static_cast<std::size_t>(std::clamp(number, 0, static_cast<int>(tree_.size())));
       i > 0; i -= i & (~i + 1)) {
    sum += tree_[i - 1];
  }
  return sum;
}

qreal RawTextLayout::blocks_height() const { return top_of(static_cast<int>(tree_.size())); }

int RawTextLayout::block_at(qreal y) const {
  // The Fenwick tree's descent: the most blocks whose heights sum below y.
  std::size_t at = 0;
  // Grows to the largest power of two within the tree, 4 for six blocks.
  std::size_t step = 1;
  while (step * 2 <= tree_.size()) step *= 2;
  qreal left = y;
  for (; step > 0; step /= 2) {
    // With heights 10, 20, 30, 40 and y 35, step 4 fails on 100, step 2 passes on 30 and leaves 5,
    // step 1 fails on 30: block 2. The comparison is strict, so y 30 yields block 1, which ends
    // there.
    if (at + step <= tree_.size() && tree_[at + step - 1] < left) {
      at += step;
      left -= tree_[at - 1];
    }
  }
  return static_cast<int>(at);
}

QSizeF RawTextLayout::documentSize() const {
  const QTextDocument* doc = document();
  const qreal margin = doc->documentMargin();
  qreal width = doc->textWidth();
  if (width < 0) {
    // An unwrapped document is as wide as its widest block, and guessed widths count too until the
    // blocks are laid out.
    const auto widest = std::max_element(widths_.begin(), widths_.end());
    width = (widest != widths_.end() ? *widest : 0) + 2 * margin;
  }
  return {width, blocks_height() + 2 * margin};
}

QRectF RawTextLayout::frameBoundingRect(QTextFrame* frame) const {
  if (frame == nullptr || frame != document()->rootFrame()) return {};
  return {QPointF(0, 0), documentSize()};
}

QRectF RawTextLayout::blockBoundingRect(const QTextBlock& block) const {
  if (!block.isValid() || block.document() != document() || !block.isVisible()) return {};
  const qreal margin = document()->documentMargin();
  const auto number = static_cast<std::size_t>(block.blockNumber());
  // `viewport_` is tested before it is called, since calling an empty `std::function` throws.
  if (syncing_ && viewport_ && number < heights_.size() && block_laid_[number] == 0) {
    const QRectF guessed(margin, margin + top_of(static_cast<int>(number)), widths_[number], heights_[number]);
    const QRectF view = viewport_();
    // The view is widened by its own size on every side: one 600 high at y 3000 covers 2400 to
    // 4200. A guess outside that area is returned without laying the block out.
    if (view.isValid() && !guessed.intersects(view.adjusted(-view.width(), -view.height(), view.width(), view.height()))) {
      return guessed;
    }
  }
  ensure_laid_out(block);
  QTextLayout* layout = block.layout();
  const QPointF place(margin, margin + top_of(block.blockNumber()));
  // Kept with the block's lines for whoever draws them at their layout's
  // place.
  layout->setPosition(place);
  QRectF rect = layout->boundingRect();
  rect.moveTopLeft(place);
  return rect;
}

int RawTextLayout::hitTest(const QPointF& given, Qt::HitTestAccuracy accuracy) const {
  // In Qt's fixed point (1/64, cut toward zero), as its own layout reads a
  // point: a point a rounding error below a line's bottom still hits it.
  const auto fixed = [](qreal value) { return static_cast<qreal>(static_cast<int>(value * 64)) / 64; };
  const QPointF point(fixed(given.x()), fixed(given.y()));
  const QTextDocument* doc = document();
  // `characterCount` includes the final block's break, so the last cursor position is one less.
  const int last_position = std::max(0, doc->characterCount() - 1);
  const qreal margin = doc->documentMargin();
  const qreal y = point.y() - margin;
  if (heights_.empty() || y < 0) return accuracy == Qt::ExactHit ? -1 : 0;
  const int number = block_at(y);
  if (number >= static_cast<int>(heights_.size())) return accuracy == Qt::ExactHit ? -1 : last_position;
  const QTextBlock block = doc->findBlockByNumber(number);
  // This can change the block's height but not its top, so the `top_of` below agrees with the
  // number found above.
  ensure_laid_out(block);
  const QTextLayout* layout = block.layout();
  const QPointF inside(point.x() - margin, y - top_of(number));
  // As Qt's own layout reads a point between the lines of a block.
  bool exact = false;
  int offset = 0;
  for (int i = 0; i < layout->lineCount(); ++i) {
    const QTextLine line = layout->lineAt(i);
    const QRectF rect = line.naturalTextRect();
    if (rect.top() > inside.y()) {
      // The point lies above this line, so the offset may not go past the line's start; a line
      // wholly above the point pushes it to that line's end instead.
      offset = std::min(offset, line.textStart());
    } else if (rect.bottom() <= inside.y()) {
      offset = std::max(offset, line.textStart() + line.textLength());
    } else {
      exact = rect.left() <= inside.x() && rect.right() >= inside.x();
      offset = line.xToCursor(inside.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                    : QTextLine::CursorBetweenCharacters);
      break;
    }
  }
  if (accuracy == Qt::ExactHit && !exact) return -1;
  int end = last_position;
  // Text being composed by an input method is in the lines but not in the document, so an offset
  // may run past the last position by its length.
  if (!layout->preeditAreaText().isEmpty()) end += static_cast<int>(layout->preeditAreaText().size());
  return std::clamp(block.position() + offset, 0, end);
}

void RawTextLayout::draw(QPainter* painter, const PaintContext& context) {
  const QTextDocument* doc = document();
  const QRectF clip = context.clip;
  const qreal margin = doc->documentMargin();
  int number = clip.isValid() ? block_at(clip.top() - margin) : 0;
  painter->save();
  painter->setPen(context.palette.color(QPalette::Text));
  for (QTextBlock block = doc->findBlockByNumber(number); block.isValid(); block = block.next(), ++number) {
    // Must come before the drawing calls: it lays the block out if needed and sets its layout's
    // position, which is why those calls pass a zero offset.
    const QRectF rect = blockBoundingRect(block);
    // Blocks run from top to bottom, so the first one below the clip ends the walk.
    if (clip.isValid() && rect.top() > clip.bottom()) break;
    QList<QTextLayout::FormatRange> selections;
    const int start = block.position();
    const int end = start + block.length();
    for (const Selection& selection : context.selections) {
      // Cuts the selection to this block, in offsets from its start. For a block at 100 of length
      // 20, a selection from 90 to 105 gives 0 to 5; one from 130 to 140 gives 30 to 20 and is
      // dropped.
      const int from = std::max(selection.cursor.selectionStart(), start) - start;
      const int to = std::min(selection.cursor.selectionEnd(), end) - start;
      if (from < to) selections.append(QTextLayout::FormatRange{from, to - from, selection.format});
    }
    block.layout()->draw(painter, QPointF(0, 0), selections, clip);
    // The end is exclusive, so a cursor where two blocks meet is drawn by the second alone.
    if (context.cursorPosition >= start && context.cursorPosition < end) {
      block.layout()->drawCursor(painter, QPointF(0, 0), context.cursorPosition - start);
    }
  }
  painter->restore();
}

}  // namespace mw::views::editor
