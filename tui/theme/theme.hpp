#pragma once

// The six colour themes of the terminal UI: their ids, names and key
// letters, their palettes of 34 colours, and the process-wide current
// theme that every drawing reads its colours from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tui/toolkit/style.hpp"

namespace mw::tui::theme {

// A theme's id; its number is its place in the theme list.
class ThemeId {
 public:
  enum Value : std::uint8_t { Dark, Light, Pastel, Sunrise, Midnight, Forest };

  constexpr ThemeId(Value value) noexcept : value_(value) {}  // NOLINT: a ThemeId is its value
  constexpr operator Value() const noexcept { return value_; }

  // The id whose stored name (the setting "last_theme") is exactly `text`:
  // "dark", "light", "pastel", "sunrise", "midnight" or "forest"; none for
  // any other text, other letter case and surrounding blanks included.
  [[nodiscard]] static std::optional<ThemeId> from_str(std::string_view text) noexcept;

  // The stored name.
  [[nodiscard]] std::string_view stored_name() const noexcept;

 private:
  Value value_;
};

// The palette's colours by slot. Slots 12 and 16 have no name and are read
// by number.
enum class Slot : std::uint8_t {
  bg_base = 0,
  bg_surface = 1,
  bg_raised = 2,
  fg_primary = 3,
  fg_secondary = 4,
  text_tertiary = 5,
  fg_menu = 6,
  accent = 7,
  fg_on_accent = 8,
  accent_bright = 9,
  accent_alt = 10,
  warning = 11,
  success = 13,
  fg_on_success = 14,
  danger = 15,
  fg_dim = 17,
  bg_selection_inactive = 18,
  bg_segment = 19,
  bg_segment_alt = 20,
  fg_folder = 21,
  badge = 22,
  fg_on_badge = 23,
  md_heading = 24,
  md_bold = 25,
  md_italic = 26,
  md_code = 27,
  md_code_background = 28,
  md_link = 29,
  md_blockquote = 30,
  md_list_marker = 31,
  md_checkbox_done = 32,
  md_checkbox_todo = 33,
};

inline constexpr std::size_t slot_count = 34;

struct Palette {
  std::array<Color, slot_count> slots;

  [[nodiscard]] constexpr Color operator[](Slot slot) const noexcept { return slots[static_cast<std::size_t>(slot)]; }
  // Slot `number` (0 to 33).
  [[nodiscard]] constexpr Color at(std::size_t number) const noexcept { return slots[number]; }
};

extern const Palette dark_palette;
extern const Palette light_palette;
extern const Palette pastel_palette;
extern const Palette sunrise_palette;
extern const Palette midnight_palette;
extern const Palette forest_palette;

// One row of the theme list: what the theme dialog shows and picks by.
struct Theme {
  std::string_view display_name;
  const Palette* palette;
  char key;
  ThemeId id;
};

// Dark, Light, Pastel, Sunrise, Midnight, Forest, in this order.
extern const std::array<Theme, 6> themes;

[[nodiscard]] const Theme& theme_of(ThemeId id) noexcept;

namespace detail {
inline const Palette* current_palette = &dark_palette;
inline ThemeId current_id = ThemeId::Dark;
}  // namespace detail

// The current theme, dark at first. Read-only here: set_current_theme sets
// both together. Plain values without a lock: written and read on the UI
// thread only.
inline const Palette* const& CURRENT_THEME_PTR = detail::current_palette;
inline const ThemeId& CURRENT_THEME_ID = detail::current_id;

// Makes `id` the current theme; the next drawing shows it.
void set_current_theme(ThemeId id) noexcept;

}  // namespace mw::tui::theme
