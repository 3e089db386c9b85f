#pragma once

// Colours, modifiers and styles of terminal cells. A `Style` is a change to
// a cell's look: each colour it names replaces the cell's, and its modifier
// sets add and take away; patching one style with another gives the style
// that applies both in turn.

#include <cstdint>
#include <optional>

namespace mw::tui {

// The sixteen named colours, in the order of their SGR numbers: 30–37 for
// the first eight, 90–97 for the bright eight.
enum class NamedColor : std::uint8_t {
  Black,
  Red,
  Green,
  Yellow,
  Blue,
  Magenta,
  Cyan,
  Gray,
  DarkGray,
  LightRed,
  LightGreen,
  LightYellow,
  LightBlue,
  LightMagenta,
  LightCyan,
  White,
};

// A foreground or background colour: the terminal's default (Reset, the
// default-constructed value), a named colour, one of the 256 indexed ones
// or a 24-bit RGB triple.
struct Color {
  enum class Kind : std::uint8_t { Reset, Named, Indexed, Rgb };

  static constexpr Color reset() { return {}; }
  static constexpr Color named(NamedColor n) { return {Kind::Named, static_cast<std::uint8_t>(n), 0, 0}; }
  static constexpr Color indexed(std::uint8_t i) { return {Kind::Indexed, i, 0, 0}; }
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {Kind::Rgb, r, g, b}; }

  constexpr Kind kind() const { return kind_; }
  constexpr bool is_reset() const { return kind_ == Kind::Reset; }
  // Meaningful for their own kind only.
  constexpr NamedColor named_color() const { return static_cast<NamedColor>(a_); }
  constexpr std::uint8_t index() const { return a_; }
  constexpr std::uint8_t red() const { return a_; }
  constexpr std::uint8_t green() const { return b_; }
  constexpr std::uint8_t blue() const { return c_; }

  friend constexpr bool operator==(const Color&, const Color&) = default;

  constexpr Color() = default;

 private:
  constexpr Color(Kind kind, std::uint8_t a, std::uint8_t b, std::uint8_t c) : kind_(kind), a_(a), b_(b), c_(c) {}

  Kind kind_ = Kind::Reset;
  std::uint8_t a_ = 0;
  std::uint8_t b_ = 0;
  std::uint8_t c_ = 0;
};

// A set of text modifiers: `Modifier::Bold | Modifier::Italic`.
class Modifier {
 public:
  static const Modifier None;
  static const Modifier Bold;
  static const Modifier Dim;
  static const Modifier Italic;
  static const Modifier Underlined;
  static const Modifier SlowBlink;
  static const Modifier Reversed;
  static const Modifier Hidden;
  static const Modifier CrossedOut;
  static const Modifier All;

  constexpr Modifier() = default;
  static constexpr Modifier from_bits(std::uint8_t bits) { return Modifier(bits); }

  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool empty() const { return bits_ == 0; }
  // Whether every modifier of `other` is in this set.
  constexpr bool contains(Modifier other) const { return (bits_ & other.bits_) == other.bits_; }

  friend constexpr Modifier operator|(Modifier a, Modifier b) { return Modifier(a.bits_ | b.bits_); }
  friend constexpr Modifier operator&(Modifier a, Modifier b) { return Modifier(a.bits_ & b.bits_); }
  friend constexpr Modifier operator~(Modifier a) { return Modifier(~a.bits_); }
  constexpr Modifier& operator|=(Modifier other) { return *this = *this | other; }
  constexpr Modifier& operator&=(Modifier other) { return *this = *this & other; }
  friend constexpr bool operator==(Modifier, Modifier) = default;

 private:
  constexpr explicit Modifier(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}

  std::uint8_t bits_ = 0;
};

inline constexpr Modifier Modifier::None{0u};
inline constexpr Modifier Modifier::Bold{1u << 0};
inline constexpr Modifier Modifier::Dim{1u << 1};
inline constexpr Modifier Modifier::Italic{1u << 2};
inline constexpr Modifier Modifier::Underlined{1u << 3};
inline constexpr Modifier Modifier::SlowBlink{1u << 4};
inline constexpr Modifier Modifier::Reversed{1u << 5};
inline constexpr Modifier Modifier::Hidden{1u << 6};
inline constexpr Modifier Modifier::CrossedOut{1u << 7};
inline constexpr Modifier Modifier::All{0xFFu};

struct Style {
  std::optional<Color> fg;
  std::optional<Color> bg;
  Modifier add_modifier;
  Modifier sub_modifier;

  // This style, then `other` over it: its colours where it names them, its
  // additions and removals winning over this style's.
  constexpr Style patch(const Style& other) const {
    return {other.fg ? other.fg : fg, other.bg ? other.bg : bg,
            (add_modifier & ~other.sub_modifier) | other.add_modifier,
            (sub_modifier & ~other.add_modifier) | other.sub_modifier};
  }

  friend constexpr bool operator==(const Style&, const Style&) = default;
};

// Small builders: `fg(Color::named(NamedColor::Red)).patch(add(Modifier::Bold))`.
constexpr Style fg(Color c) { return {.fg = c}; }
constexpr Style bg(Color c) { return {.bg = c}; }
constexpr Style add(Modifier m) { return {.add_modifier = m}; }
constexpr Style remove(Modifier m) { return {.sub_modifier = m}; }

}  // namespace mw::tui
