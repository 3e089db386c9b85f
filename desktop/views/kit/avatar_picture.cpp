/*
 * Paints an image into the ellipse that fits the item, cropping it to the item's shape, and
 * schedules a repaint whenever an image is set.
 */
#include "desktop/views/kit/avatar_picture.hpp"

#include <QPainter>
#include <QPainterPath>

namespace mw::kit {

AvatarPicture::AvatarPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void AvatarPicture::set_image(const QImage& image) {
  image_ = image;
  emit imageChanged();
  update();
}

void AvatarPicture::paint(QPainter* painter) {
  if (image_.isNull() || width() <= 0 || height() <= 0) return;
  const QRectF target(0, 0, width(), height());
  // Aspect fill: the largest centred part of the picture with the target's shape.
  const QSizeF source_size = QSizeF(target.size()).scaled(QSizeF(image_.size()), Qt::KeepAspectRatio);
  // A 200×100 picture in a 50×50 item gives a 100×100 source at (50, 0), so 50 picture pixels are
  // cut from the left and from the right.
  const QRectF source(QPointF((image_.width() - source_size.width()) / 2, (image_.height() - source_size.height()) / 2),
                      source_size);
  QPainterPath circle;
  circle.addEllipse(target);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(circle);
  painter->drawImage(target, image_, source);
}

}  // namespace mw::kit
