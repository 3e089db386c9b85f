#pragma once

// QML's `LabelFlow`: its visible child items set out in lines as wide as
// the item (flow_arrangement.hpp), each at its own implicit size, top-aligned
// on its line and never stretched. Its implicit width is the one-line
// width; its implicit height is the height of its lines at its width (or at
// unspecified_flow_width while it has none), so a layout that gives it a
// width makes it as tall as its lines.

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>

#include <vector>

#include "desktop/views/sheets/labels/flow_arrangement.hpp"

namespace mw::views::sheets {

// Not final: QML makes it through qmlRegisterType.
class LabelFlow : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(qreal spacing READ spacing WRITE set_spacing NOTIFY spacingChanged)

 public:
  explicit LabelFlow(QQuickItem* parent = nullptr);
  ~LabelFlow() override;

  [[nodiscard]] qreal spacing() const noexcept { return spacing_; }
  void set_spacing(qreal spacing);

 signals:
  void spacingChanged();

 protected:
  void updatePolish() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& new_geometry, const QRectF& old_geometry) override;
  void componentComplete() override;

 private:
  struct Watched {
    QPointer<QQuickItem> item;
    std::vector<QMetaObject::Connection> connections;
  };

  void watch(QQuickItem* child);
  void unwatch(QQuickItem* child);
  // The implicit size again, then a layout before the next frame.
  void relayout();
  [[nodiscard]] std::vector<QQuickItem*> placed_children() const;
  [[nodiscard]] std::vector<FlowSize> sizes_of(const std::vector<QQuickItem*>& children) const;

  qreal spacing_ = 4;
  bool placing_ = false;
  std::vector<Watched> watched_;
};

}  // namespace mw::views::sheets
