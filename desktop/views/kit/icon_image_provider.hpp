#pragma once

// The views' icons as images in one colour: "image://icons/<symbol>/<rrggbb>"
// (or "<aarrggbb>"). The symbol's SVG is drawn at the size asked for and
// every drawn pixel takes the colour, keeping its coverage.

#include <QQuickImageProvider>
#include <QUrl>

#include <functional>

namespace mw::kit {

class IconImageProvider final : public QQuickImageProvider {
 public:
  // `resolve`: the SVG a symbol is drawn from.
  explicit IconImageProvider(std::function<QUrl(const QString& symbol)> resolve);

  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

 private:
  std::function<QUrl(const QString&)> resolve_;
};

// The image of `svg` (a local file or a "qrc:" URL) at `size` in `color`;
// a null image when it cannot be read.
[[nodiscard]] QImage tinted_icon(const QUrl& svg, QSize size, const QColor& color);

}  // namespace mw::kit
