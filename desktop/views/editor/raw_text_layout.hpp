#pragma once

// The raw view's document layout: a plain text document laid out block by
// block, top to bottom, each block's height kept in a Fenwick tree. Qt's
// own layout walks every block from an edit to the end of the document on
// every change; this one lays out only the blocks a change touched (all of
// them once when the width, the font, the margin or the text option
// changes), so a key costs the same on a long note as on a short one.
//
// It answers what Qt Quick's text item asks of a plain text document's
// layout (block and frame rectangles, the document's size, hit tests) with
// the numbers Qt's own layout gives: the root frame's margin around the
// blocks, lines with their leading, wrapped to the width less the margins.
// No tables, frames, lists or inline objects: the raw view has none.
//
// A block whose lines a format change dropped before the layout heard of
// it is laid out again when it is asked for; one that a report covers but
// that kept its lines at its length did not change and is not laid out
// again, so each block is laid out once for each change of it. The text item hears
// `updateBlock` only from the layout it made itself, so whoever installs
// this one connects it to the item (see `RawTextDocument`). GUI thread.
//
// Laying out every block of a long text takes seconds (4 MB of short lines:
// several), and the window would answer nothing meanwhile. So a text put in
// whole, or a new width or font, lays out its first `kLaidAtOnce`
// characters at once and the rest in slices that return to the event loop,
// each block's height guessed from its characters until then; a block
// drawn, hit or edited first is laid out as it is asked for. While the
// scene graph takes the text item's nodes (`set_syncing`), which asks for
// every block's rectangle, a block waiting far from the item's viewport
// answers with its guess instead.

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QSizeF>
#include <QTextBlock>
#include <QTextOption>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace mw::views::editor {

class RawTextLayout final : public QAbstractTextDocumentLayout {
  Q_OBJECT

 public:
  // Owned by `document` once installed there (`setDocumentLayout`).
  explicit RawTextLayout(QTextDocument* document);

  void draw(QPainter* painter, const PaintContext& context) override;
  [[nodiscard]] int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
  [[nodiscard]] int pageCount() const override { return 1; }
  [[nodiscard]] QSizeF documentSize() const override;
  [[nodiscard]] QRectF frameBoundingRect(QTextFrame* frame) const override;
  [[nodiscard]] QRectF blockBoundingRect(const QTextBlock& block) const override;

  // Blocks laid out since this layout was made (its tests count them).
  [[nodiscard]] long long blocks_laid_out() const { return laid_out_; }
  // Whether anyone hears `updateBlock` (a text item it was connected to).
  [[nodiscard]] bool block_updates_heard() const;
  // Whether blocks wait for a slice, their heights guessed.
  [[nodiscard]] bool laying_out() const { return waiting_ > 0; }

  // The text item's viewport in the document's coordinates, read while
  // the scene graph takes its nodes, and whether it is doing so now.
  void set_viewport(std::function<QRectF()> viewport) { viewport_ = std::move(viewport); }
  void set_syncing(bool syncing) { syncing_ = syncing; }

  // Characters laid out before a whole layout returns; the rest in slices.
  static constexpr int kLaidAtOnce = 64 * 1024;

 protected:
  void documentChanged(int from, int removed, int added) override;

 private:
  // What every block's lines depend on besides its own text.
  struct Settings {
    qreal width = -1;
    QFont font;
    qreal margin = 0;
    QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
    qreal tab_distance = 0;
    Qt::Alignment alignment;
    QTextOption::Flags flags;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    bool operator==(const Settings&) const = default;
  };

  [[nodiscard]] Settings current_settings() const;
  void lay_out_all();
  // Lays out waiting blocks for a few milliseconds, then lets the event
  // loop run until the next slice.
  void lay_out_slice();
  struct Extent {
    qreal height = 0;
    qreal width = 0;
    // Its characters with its break, as laid out.
    int length = 0;
    // And a hash of its text then: a block that kept its lines over an edit
    // of it (a break taken out and put back) is told apart by it.
    std::size_t text_hash = 0;
  };
  // Lays out the block's lines.
  Extent lay_out(QTextBlock block) const;
  // Its height as its characters suggest, for a block not laid out yet.
  [[nodiscard]] Extent guess(const QTextBlock& block) const;
  // The block laid out again if a format change dropped its lines.
  void ensure_laid_out(const QTextBlock& block) const;
  [[nodiscard]] qreal top_of(int number) const;
  [[nodiscard]] qreal blocks_height() const;
  // The first block whose bottom is at or below `y` (relative to the first
  // block's top); the block count when `y` is below them all.
  [[nodiscard]] int block_at(qreal y) const;
  void set_extent(int number, Extent extent) const;
  void rebuild_tree() const;
  void report_size(qreal old_height);
  // Keeps the slices' bookkeeping over blocks that came or went: those
  // numbered [first, old_last] before the change are now as many blocks as
  // `laid` has flags, those set laid out.
  void follow_waiting(int first, int old_last, const std::vector<char>& laid);

  Settings settings_;
  bool laid_ = false;
  // Each block's height, widest line, length and text hash by block
  // number, and a Fenwick tree of the heights.
  mutable std::vector<qreal> heights_;
  mutable std::vector<qreal> widths_;
  mutable std::vector<int> lengths_;
  mutable std::vector<std::size_t> text_hashes_;
  mutable std::vector<qreal> tree_;
  mutable long long laid_out_ = 0;
  // By block number: laid out at the settings in force (else its height is
  // a guess); how many are not, and the first that may not be.
  mutable std::vector<char> block_laid_;
  // The first line's height of the block laid out last.
  mutable qreal line_height_ = 0;
  mutable int waiting_ = 0;
  int next_waiting_ = 0;
  // The height the text item was last told of.
  qreal reported_height_ = 0;
  QTimer slice_timer_;
  std::function<QRectF()> viewport_;
  std::atomic<bool> syncing_ = false;
};

}  // namespace mw::views::editor
