/*
 * Splits the layout into two steps: the implicit size at once, the placing of children later. A
 * child added, removed, resized, shown or hidden, a new spacing or a new width leads to
 * relayout(), which sets the implicit size and asks for a polish; updatePolish() then moves and
 * sizes the children. Both steps read the children and their sizes afresh, so no arrangement is
 * kept between them. The connections in watched_ last as long as the child stays in the flow.
 */
#include "desktop/views/sheets/labels/label_flow.hpp"

#include <algorithm>
#include <limits>

namespace mw::views::sheets {

namespace label_flow_detail {

// A child's own size: its implicit one where it has one, else the size it
// was given, which the flow then leaves alone.
FlowSize own_size(const QQuickItem& child) {
  const qreal width = child.implicitWidth() > 0 ? child.implicitWidth() : child.width();
  const qreal height = child.implicitHeight() > 0 ? child.implicitHeight() : child.height();
  return {width, height};
}

}  // namespace label_flow_detail

LabelFlow::LabelFlow(QQuickItem* parent) : QQuickItem(parent) {}

// Cut here, while the members still exist: a child changing during the base class's teardown would
// otherwise call relayout() on an object whose LabelFlow part is already gone.
LabelFlow::~LabelFlow() {
  for (Watched& watched : watched_) {
    for (const QMetaObject::Connection& connection : watched.connections) disconnect(connection);
  }
}

void LabelFlow::set_spacing(qreal spacing) {
  if (spacing == spacing_) return;
  spacing_ = spacing;
  emit spacingChanged();
  relayout();
}

void LabelFlow::componentComplete() {
  QQuickItem::componentComplete();
  relayout();
}

void LabelFlow::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemChildAddedChange) {
    watch(value.item);
    relayout();
  } else if (change == ItemChildRemovedChange) {
    unwatch(value.item);
    relayout();
  }
  QQuickItem::itemChange(change, value);
}

void LabelFlow::geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChange(new_geometry, old_geometry);
  // Line breaks depend on the width alone, so a height change, such as the one a new implicit
  // height brings, needs no new pass.
  if (new_geometry.width() != old_geometry.width()) relayout();
}

void LabelFlow::watch(QQuickItem* child) {
  if (child == nullptr) return;
  const auto changed = [this] {
    // Our own placing resizes children; that needs no second pass.
    if (!placing_) relayout();
  };
  Watched watched{child, {}};
  watched.connections.push_back(connect(child, &QQuickItem::implicitWidthChanged, this, changed));
  watched.connections.push_back(connect(child, &QQuickItem::implicitHeightChanged, this, changed));
  watched.connections.push_back(connect(child, &QQuickItem::widthChanged, this, changed));
  watched.connections.push_back(connect(child, &QQuickItem::heightChanged, this, changed));
  watched.connections.push_back(connect(child, &QQuickItem::visibleChanged, this, changed));
  watched_.push_back(std::move(watched));
}

void LabelFlow::unwatch(QQuickItem* child) {
  const auto gone = std::ranges::find_if(watched_, [child](const Watched& watched) { return watched.item == child; });
  if (gone == watched_.end()) return;
  for (const QMetaObject::Connection& connection : gone->connections) disconnect(connection);
  watched_.erase(gone);
}

std::vector<QQuickItem*> LabelFlow::placed_children() const {
  std::vector<QQuickItem*> placed;
  for (QQuickItem* child : childItems()) {
    // A repeater only makes items; it takes no place of its own.
    if (!child->isVisible() || child->inherits("QQuickRepeater")) continue;
    placed.push_back(child);
  }
  return placed;
}

std::vector<FlowSize> LabelFlow::sizes_of(const std::vector<QQuickItem*>& children) const {
  std::vector<FlowSize> sizes;
  sizes.reserve(children.size());
  for (const QQuickItem* child : children) sizes.push_back(label_flow_detail::own_size(*child));
  return sizes;
}

void LabelFlow::relayout() {
  const std::vector<FlowSize> sizes = sizes_of(placed_children());
  const FlowArrangement one_line = arrange(std::numeric_limits<double>::infinity(), sizes, spacing_);
  const double proposed = width() > 0 ? width() : unspecified_flow_width;
  const FlowArrangement lines = arrange(proposed, sizes, spacing_);
  // An item without a set width follows its implicit width, so this call can come back through
  // geometryChange(); it settles because the one-line width does not depend on the current width.
  setImplicitSize(one_line.size.width, lines.size.height);
  polish();
}

void LabelFlow::updatePolish() {
  const std::vector<QQuickItem*> children = placed_children();
  // children, sizes and lines.positions share one index, so all three must come from the same
  // list.
  const std::vector<FlowSize> sizes = sizes_of(children);
  const FlowArrangement lines = arrange(width(), sizes, spacing_);
  // setSize() emits the width and height signals that watch() ties to relayout(); without the
  // flag, placing the children would ask for yet another polish.
  placing_ = true;
  for (std::size_t i = 0; i < children.size(); ++i) {
    QQuickItem* child = children[i];
    child->setPosition({lines.positions[i].x, lines.positions[i].y});
    child->setSize({sizes[i].width, sizes[i].height});
  }
  placing_ = false;
}

}  // namespace mw::views::sheets
