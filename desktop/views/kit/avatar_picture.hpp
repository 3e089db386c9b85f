#pragma once

// A picture drawn into a circle: scaled to fill the item's square, centred,
// the overflow cut away. For AvatarImage.qml, which Qt Quick's own Image
// cannot clip round.

#include <QImage>
#include <QQuickPaintedItem>

class QPainter;

namespace mw::kit {

class AvatarPicture : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY imageChanged)

 public:
  explicit AvatarPicture(QQuickItem* parent = nullptr);

  [[nodiscard]] QImage image() const { return image_; }
  void set_image(const QImage& image);

  void paint(QPainter* painter) override;

 signals:
  void imageChanged();

 private:
  QImage image_;
};

}  // namespace mw::kit
