/*
 * Carries colours between QML and Color: texts are read through the process-wide cache, and QColor
 * values become 8-bit RGB before their text or contrast is worked out.
 */
#include "desktop/views/kit/hex_colors_object.hpp"

#include "desktop/views/kit/hex_color.hpp"

namespace mw::kit {
namespace {

Color color_of(const QColor& color) {
  // Converted once up front, so an HSV or HSL colour is not converted again per channel.
  const QColor rgb = color.toRgb();
  return {static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
          static_cast<std::uint8_t>(rgb.blue()), static_cast<std::uint8_t>(rgb.alpha())};
}

}  // namespace

QColor HexColors::fromHex(const QString& hex) const { return Color::cached(hex.toStdString()); }

QString HexColors::toHex(const QColor& color) const { return QString::fromStdString(color_of(color).to_hex()); }

QColor HexColors::contrastingText(const QColor& background) const {
  return color_of(background).contrasting_text_color();
}

}  // namespace mw::kit
