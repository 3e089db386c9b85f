/*
 * Appends escape sequences to a string the caller owns. append_sgr compares two looks and passes
 * every code to one Parameters object, which opens the sequence at the first code, separates the
 * rest and closes it when it goes out of scope. RGB colours go through nearest_indexed unless the
 * mode is true colour.
 */
#include "tui/toolkit/ansi.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace mw::tui {
namespace {

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// Answers an index into kCubeLevels, not the level: 115 lies 20 from both 95 and 135 and gives 2.
int nearest_level(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // `<=`: a value halfway between two levels goes up.
    if (std::abs(kCubeLevels[i] - value) <= std::abs(kCubeLevels[best] - value)) best = i;
  }
  return best;
}

int distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

void append_number(std::string& out, unsigned value) {
  char digits[8];
  // to_chars writes no terminating null, so the end it answers bounds the append.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Collects the parameters of one SGR sequence.
class Parameters {
 public:
  explicit Parameters(std::string& out) : out_(out) {}
  ~Parameters() {
    if (open_) out_ += 'm';
  }
  // A copy of an open object would write a second 'm' when destroyed.
  Parameters(const Parameters&) = delete;
  Parameters& operator=(const Parameters&) = delete;

  void add(unsigned value) {
    out_ += open_ ? ";" : "\x1b[";
    open_ = true;
    append_number(out_, value);
  }

 private:
  std::string& out_;
  bool open_ = false;
};

// `base` is 30 for the foreground, 40 for the background.
void add_color(Parameters& p, const Color& c, unsigned base, ColorMode mode) {
  switch (c.kind()) {
    case Color::Kind::Reset:
      // 39 or 49 restores the default of this one colour and, unlike code 0, leaves the modifiers
      // alone.
      p.add(base + 9);
      return;
    case Color::Kind::Named: {
      const auto n = static_cast<unsigned>(c.named_color());
      // The upper eight start at base + 60: number 9 as a foreground is 30 + 60 + 1 = 91.
      p.add(n < 8 ? base + n : base + 60 + (n - 8));
      return;
    }
    case Color::Kind::Indexed:
      p.add(base + 8);
      p.add(5);
      p.add(c.index());
      return;
    case Color::Kind::Rgb:
      p.add(base + 8);
      if (mode == ColorMode::TrueColor) {
        p.add(2);
        p.add(c.red());
        p.add(c.green());
        p.add(c.blue());
      } else {
        p.add(5);
        p.add(nearest_indexed(c.red(), c.green(), c.blue()));
      }
      return;
  }
}

struct ModifierCode {
  Modifier modifier;
  unsigned on;
  unsigned off;
};

// Bold and dim share their "off" (22); the others have their own.
constexpr std::array<ModifierCode, 8> kModifierCodes = {{
    {Modifier::Bold, 1, 22},
    {Modifier::Dim, 2, 22},
    {Modifier::Italic, 3, 23},
    {Modifier::Underlined, 4, 24},
    {Modifier::SlowBlink, 5, 25},
    {Modifier::Reversed, 7, 27},
    {Modifier::Hidden, 8, 28},
    {Modifier::CrossedOut, 9, 29},
}};

}  // namespace

ColorMode color_mode_for(const char* colorterm) {
  if (colorterm == nullptr) return ColorMode::Indexed256;
  const std::string_view value = colorterm;
  return value == "truecolor" || value == "24bit" ? ColorMode::TrueColor : ColorMode::Indexed256;
}

ColorMode color_mode_from_environment() {
  static const ColorMode mode = color_mode_for(std::getenv("COLORTERM"));
  return mode;
}

std::uint8_t nearest_indexed(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const int r = nearest_level(red);
  const int g = nearest_level(green);
  const int b = nearest_level(blue);
  const int cube = distance(red, green, blue, kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]);
  // The grey ramp: 8, 18, ..., 238.
  const int average = (red + green + blue) / 3;
  // An average of 12 gives step 0 (level 8), 13 gives step 1 (level 18). From 243 on the cap of 23
  // holds the level at 238 and the index at 255.
  const int step = average < 8 ? 0 : std::min(23, (average - 3) / 10);
  const int level = 8 + 10 * step;
  const int grey = distance(red, green, blue, level, level, level);
  // A tie goes to the cube. For 128, 128, 128 the cube offers 135 at distance 3 * 49 = 147, the
  // ramp level 128 at distance 0, so the answer is 232 + 12 = 244.
  if (grey < cube) return static_cast<std::uint8_t>(232 + step);
  return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

void append_sgr(std::string& out, const Look& from, const Look& to, ColorMode mode) {
  if (from == to) return;
  Parameters p(out);
  if (to == Look{}) {
    // Code 0 clears colours and modifiers together, so nothing else needs comparing.
    p.add(0);
    return;
  }
  const Modifier removed = from.modifier & ~to.modifier;
  const Modifier added = to.modifier & ~from.modifier;
  // 22 takes away bold and dim together: the one that stays comes back.
  const bool intensity_off = !(removed & (Modifier::Bold | Modifier::Dim)).empty();
  // Every "off" goes out before any "on": bold to dim sends 22, then 2. The other way round, 22
  // would take the new dim away again.
  for (const auto& code : kModifierCodes) {
    if (!removed.contains(code.modifier)) continue;
    // Bold stands before dim in the table, so its row has already sent the shared 22.
    if (code.off == 22 && code.modifier == Modifier::Dim && removed.contains(Modifier::Bold)) continue;
    p.add(code.off);
  }
  for (const auto& code : kModifierCodes) {
    // From bold and dim to bold alone, 22 is sent for dim and 1 then brings bold back, although
    // bold was not added.
    const bool restored = intensity_off && code.off == 22 && to.modifier.contains(code.modifier);
    if (added.contains(code.modifier) || restored) p.add(code.on);
  }
  if (from.fg != to.fg) add_color(p, to.fg, 30, mode);
  if (from.bg != to.bg) add_color(p, to.bg, 40, mode);
}

void append_move(std::string& out, Position p) {
  out += "\x1b[";
  // The row comes first: x = 4, y = 0 gives "1;5".
  append_number(out, p.y + 1u);
  out += ';';
  append_number(out, p.x + 1u);
  out += 'H';
}

}  // namespace mw::tui
