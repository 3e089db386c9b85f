/*
 * Draws an icon for an image id in two steps: the id is split into symbol and colour and the
 * symbol resolved to an SVG, then tinted_icon renders that SVG and recolours it.
 */
#include "desktop/views/kit/icon_image_provider.hpp"

#include <QColor>
#include <QPainter>
#include <QSvgRenderer>

#include <utility>

namespace mw::kit {
namespace {

constexpr int default_icon_size = 16;

QString local_or_resource_path(const QUrl& url) {
  if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
  return url.toLocalFile();
}

}  // namespace

IconImageProvider::IconImageProvider(std::function<QUrl(const QString& symbol)> resolve)
    : QQuickImageProvider(QQuickImageProvider::Image), resolve_(std::move(resolve)) {}

QImage IconImageProvider::requestImage(const QString& id, QSize* size, const QSize& requested) {
  // "<symbol>/<colour>": the symbol may hold dots, never a slash.
  const qsizetype slash = id.lastIndexOf(QLatin1Char('/'));
  // Without a slash, left(-1) and mid(0) both give the whole id.
  const QString symbol = QUrl::fromPercentEncoding(id.left(slash).toUtf8());
  const QColor color = QColor::fromString(QLatin1Char('#') + id.mid(slash + 1));
  const QSize wanted(requested.width() > 0 ? requested.width() : default_icon_size,
                     requested.height() > 0 ? requested.height() : default_icon_size);
  QImage image = tinted_icon(resolve_(symbol), wanted, color.isValid() ? color : QColor(Qt::white));
  if (size != nullptr) *size = image.size();
  return image;
}

QImage tinted_icon(const QUrl& svg, QSize size, const QColor& color) {
  QSvgRenderer renderer(local_or_resource_path(svg));
  // The null image also makes requestImage report an empty size.
  if (!renderer.isValid() || size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  // SourceIn keeps the alpha already drawn and replaces the colour: a pixel at alpha 128 stays at
  // 128 under an opaque tint, so smooth edges survive.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  painter.end();
  return image;
}

}  // namespace mw::kit
