#pragma once

// A frame around an area: any of its four borders in the plain line set,
// titles on the top and bottom rows, padding inside. Its style lies under
// everything drawn in it; the border style lies over it on the borders.
//
// Titles: those of one row and alignment are drawn as one run with a blank
// between them, at the left, the centre or the right of the row (between
// the corners when there are side borders). Where runs collide the
// right-aligned one wins, then the centred one. A run wider than its row
// starts at the row's start and is cut, its last column showing "…" in the
// look of the text before it. A title row without a border is taken from
// the inner area.

#include <cstdint>
#include <vector>

#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/geometry.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui {

class Borders {
 public:
  static const Borders None;
  static const Borders Top;
  static const Borders Right;
  static const Borders Bottom;
  static const Borders Left;
  static const Borders All;

  constexpr Borders() = default;
  constexpr bool contains(Borders other) const { return (bits_ & other.bits_) == other.bits_; }
  friend constexpr Borders operator|(Borders a, Borders b) { return Borders(a.bits_ | b.bits_); }
  friend constexpr bool operator==(Borders, Borders) = default;

 private:
  constexpr explicit Borders(unsigned bits) : bits_(static_cast<std::uint8_t>(bits)) {}
  std::uint8_t bits_ = 0;
};

inline constexpr Borders Borders::None{0u};
inline constexpr Borders Borders::Top{1u};
inline constexpr Borders Borders::Right{2u};
inline constexpr Borders Borders::Bottom{4u};
inline constexpr Borders Borders::Left{8u};
inline constexpr Borders Borders::All{15u};

struct Padding {
  std::uint16_t left = 0;
  std::uint16_t right = 0;
  std::uint16_t top = 0;
  std::uint16_t bottom = 0;

  static constexpr Padding uniform(std::uint16_t n) { return {n, n, n, n}; }
  static constexpr Padding symmetric(std::uint16_t horizontal, std::uint16_t vertical) {
    return {horizontal, horizontal, vertical, vertical};
  }

  friend constexpr bool operator==(const Padding&, const Padding&) = default;
};

enum class TitlePosition : std::uint8_t { Top, Bottom };

struct Title {
  Line content;  // its alignment (left when unset) places it
  TitlePosition position = TitlePosition::Top;
};

class Block {
 public:
  Block() = default;

  Block& borders(Borders b) {
    borders_ = b;
    return *this;
  }
  Block& style(const Style& s) {
    style_ = s;
    return *this;
  }
  Block& border_style(const Style& s) {
    border_style_ = s;
    return *this;
  }
  Block& title_style(const Style& s) {
    title_style_ = s;
    return *this;
  }
  Block& padding(Padding p) {
    padding_ = p;
    return *this;
  }
  Block& title(Line content, TitlePosition position = TitlePosition::Top) {
    titles_.push_back({std::move(content), position});
    return *this;
  }
  Block& title_top(Line content) { return title(std::move(content), TitlePosition::Top); }
  Block& title_bottom(Line content) { return title(std::move(content), TitlePosition::Bottom); }

  // What is left inside the borders, title rows and padding.
  Rect inner(Rect area) const;
  void render(Rect area, Buffer& buffer) const;

 private:
  bool has_title(TitlePosition position) const;
  void render_borders(Rect area, Buffer& buffer) const;
  void render_titles(Rect area, Buffer& buffer, TitlePosition position) const;

  Borders borders_;
  Style style_;
  Style border_style_;
  Style title_style_;
  Padding padding_;
  std::vector<Title> titles_;
};

// Blanks its area in the terminal's default look: dialogs clear what lies
// under them before they draw.
struct Clear {
  void render(Rect area, Buffer& buffer) const { buffer.clear(area); }
};

}  // namespace mw::tui
