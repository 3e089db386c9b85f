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

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QSizeF>
#include <QTextBlock>
#include <QTextOption>

#include <cstddef>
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
};

}  // namespace mw::views::editor
