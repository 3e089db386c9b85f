#pragma once

// Colours written as hexadecimal texts: the theme's own and the colours
// users give their tags and workspaces, which may come from other users
// through the cloud. Every text gives a colour; what cannot be read is
// opaque black.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class QColor;

namespace mw::kit {

// An sRGB colour whose components are whole 255ths, as every colour read
// from a hexadecimal text is.
class Color {
 public:
  constexpr Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) noexcept
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

  // Leading and trailing characters that are no letter or digit are
  // dropped; then three digits (RGB, each doubled), six (RRGGBB) or eight
  // (AARRGGBB) by the count of what is left. Any other count gives opaque
  // black and one error line in the "Theme" log.
  explicit Color(std::string_view hex);

  // The same colour, through one table for the whole process that keeps the
  // first 256 distinct texts exactly as given; any thread may call it.
  [[nodiscard]] static Color cached(std::string_view hex);

  [[nodiscard]] static constexpr Color black() noexcept { return {0, 0, 0}; }
  [[nodiscard]] static constexpr Color white() noexcept { return {255, 255, 255}; }

  // "#RRGGBB" in upper case; opacity left out.
  [[nodiscard]] std::string to_hex() const;

  // Black on a light colour (luminance above 0.6), else white.
  [[nodiscard]] Color contrasting_text_color() const noexcept;

  [[nodiscard]] constexpr std::uint8_t red() const noexcept { return red_; }
  [[nodiscard]] constexpr std::uint8_t green() const noexcept { return green_; }
  [[nodiscard]] constexpr std::uint8_t blue() const noexcept { return blue_; }
  [[nodiscard]] constexpr std::uint8_t alpha() const noexcept { return alpha_; }

  // Wherever Qt takes a colour.
  operator QColor() const;  // NOLINT(google-explicit-constructor)

  friend constexpr bool operator==(const Color&, const Color&) = default;

 private:
  std::uint8_t red_;
  std::uint8_t green_;
  std::uint8_t blue_;
  std::uint8_t alpha_;
};

// A bounded table of colours by their texts, never replacing or dropping an
// entry: once full, a new text is read again on every call. `Color::cached`
// holds one for the process.
class HexColorCache {
 public:
  static constexpr std::size_t capacity = 256;

  [[nodiscard]] Color lookup(std::string_view hex);
  [[nodiscard]] std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Color, std::less<>> colors_;
};

}  // namespace mw::kit
