#include "desktop/views/kit/hex_color.hpp"

#include <fmt/format.h>

#include <QColor>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

#include "core/text/char_class.hpp"
#include "core/text/terminal_text.hpp"
#include "core/text/utf8.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/theme_log.hpp"

namespace mw::kit {
namespace {

// Tag colours come from other users: what their texts put in a log line is
// bounded and cannot break it.
constexpr std::size_t logged_hex_characters = 32;

std::string_view trimmed_to_alphanumerics(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const utf8::CodePoint c = utf8::decode(text, begin);
    if (utf8::is_alphanumeric(c.value)) break;
    begin = c.end();
  }
  while (end > begin) {
    const utf8::CodePoint c = utf8::decode_before(text, end);
    if (utf8::is_alphanumeric(c.value)) break;
    end = c.offset;
  }
  return text.substr(begin, end - begin);
}

// User-perceived characters, so that "é" written with a combining accent
// counts once.
std::size_t hex_character_count(std::string_view text) {
  // A carriage return and line feed make one character.
  if (std::ranges::all_of(text, [](char byte) { return static_cast<unsigned char>(byte) < 0x80 && byte != '\r'; })) {
    return text.size();
  }
  const QString whole = qt_text(text);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
  std::size_t count = 0;
  while (graphemes.toNextBoundary() != -1) ++count;
  return count;
}

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional "0x", then as many digits as there are; 0 when there are
// none. Saturates, though no text of a usable length holds that many.
std::uint64_t leading_hex_value(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hex_digit_value(text[2]) >= 0) {
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) break;
    if (value > (std::numeric_limits<std::uint64_t>::max() >> 4)) return std::numeric_limits<std::uint64_t>::max();
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// At most `logged_hex_characters` characters, control characters written
// as escapes that are never cut in two.
std::string hex_text_for_log(std::string_view text) {
  const std::string well_formed = utf8::replace_ill_formed(text);
  std::string shown;
  std::size_t characters = 0;
  for (const utf8::CodePoint c : utf8::code_points(well_formed)) {
    const std::string piece = utf8::escape_controls(std::string_view(well_formed).substr(c.offset, c.size));
    const std::size_t piece_characters = utf8::is_control(c.value) ? piece.size() : 1;
    if (characters + piece_characters > logged_hex_characters) break;
    shown += piece;
    characters += piece_characters;
  }
  return shown;
}

std::uint8_t hex_byte(std::uint64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

std::uint8_t doubled_digit(std::uint64_t value) { return static_cast<std::uint8_t>((value & 0xF) * 17); }

Color color_of_hex(std::string_view hex) {
  const std::string_view trimmed = trimmed_to_alphanumerics(hex);
  const std::uint64_t value = leading_hex_value(trimmed);
  switch (const std::size_t length = hex_character_count(trimmed)) {
    case 3:
      return {doubled_digit(value >> 8), doubled_digit(value >> 4), doubled_digit(value)};
    case 6:
      return {hex_byte(value >> 16), hex_byte(value >> 8), hex_byte(value)};
    case 8:
      return {hex_byte(value >> 16), hex_byte(value >> 8), hex_byte(value), hex_byte(value >> 24)};
    default:
      theme_log().error("Invalid hex color string '{}' (length {}), defaulting to black", hex_text_for_log(trimmed),
                        length);
      return Color::black();
  }
}

HexColorCache& process_hex_cache() {
  static HexColorCache cache;
  return cache;
}

}  // namespace

Color::Color(std::string_view hex) : Color(color_of_hex(hex)) {}

Color Color::cached(std::string_view hex) { return process_hex_cache().lookup(hex); }

// Colours here are sRGB already, so the digits come back as they were read.
std::string Color::to_hex() const { return fmt::format("#{:02X}{:02X}{:02X}", red_, green_, blue_); }

Color Color::contrasting_text_color() const noexcept {
  // 0.299 r + 0.587 g + 0.114 b > 0.6, in whole numbers so that a colour on
  // the boundary falls on its side exactly.
  const int weighted = 299 * red_ + 587 * green_ + 114 * blue_;
  return weighted > 600 * 255 ? black() : white();
}

Color::operator QColor() const { return QColor::fromRgb(red_, green_, blue_, alpha_); }

Color HexColorCache::lookup(std::string_view hex) {
  // Read under the lock too, so that one text is read and logged once.
  const std::lock_guard lock(mutex_);
  if (const auto found = colors_.find(hex); found != colors_.end()) return found->second;
  const Color color(hex);
  if (colors_.size() < capacity) colors_.emplace(std::string(hex), color);
  return color;
}

std::size_t HexColorCache::size() const {
  const std::lock_guard lock(mutex_);
  return colors_.size();
}

}  // namespace mw::kit
