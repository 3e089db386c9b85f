/*
 * Pins the colours of six palettes, the stored names and order of the themes, the switch of the
 * current theme and the parsing of hex colours. The palette and list tests both go through the
 * themes array, where a theme's position equals the number of its ThemeId. Palette colours are
 * compared as text, so a mismatch prints a readable value. The current theme is state shared
 * beyond a single test, so the test that changes it puts Dark back at the end.
 */
#include "tui/theme/theme.hpp"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <string>

#include "tui/theme/color.hpp"

namespace mw::tui::theme {
namespace {

// Two uppercase digits per channel, padded with zero, so 12 gives "0C" as the table spells it. A
// colour of another kind returns a text that equals no table entry, and its channels are not read.
std::string hex(Color c) {
  if (c.kind() != Color::Kind::Rgb) return "not rgb";
  return fmt::format("#{:02X}{:02X}{:02X}", c.red(), c.green(), c.blue());
}

TEST(Theme, EveryPaletteValue) {
  // One row per slot, one column per theme in the order of the themes array: in row 7, column 3 is
  // sunrise's "#F58232". Reordering the themes means reordering the columns.
  const struct {
    std::size_t slot;
    std::array<std::string, 6> values;  // dark, light, pastel, sunrise, midnight, forest
  } table[] = {
      {0, "#1B1B1B", "#FBFBFB", "#FAF7FF", "#FFFAF2", "#0C0C14", "#0F1612"},
      {1, "#2B2B2B", "#F6F6F6", "#FFFCFF", "#FFF8EB", "#141420", "#16201A"},
      {2, "#3B3B3B", "#E9E9E9", "#ECE8F5", "#FAEBD7", "#232332", "#233028"},
      {3, "#FFFFFF", "#1B1B1B", "#3A3A46", "#1B1B1B", "#FFFFFF", "#FFFFFF"},
      {4, "#B0B0B0", "#666666", "#5E5E6E", "#666666", "#9696AA", "#A0AAA2"},
      {5, "#858585", "#858585", "#848496", "#858585", "#646478", "#6E7D73"},
      {6, "#B0B0B0", "#525252", "#48485F", "#525252", "#9696AA", "#A0AAA2"},
      {7, "#EBD255", "#D2B946", "#8ECAE6", "#F58232", "#EBD255", "#5AB464"},
      {8, "#000000", "#000000", "#213146", "#FFFFFF", "#000000", "#000000"},
      {9, "#F2DC69", "#EBD255", "#CDB4DB", "#FFA050", "#F2DC69", "#78D282"},
      {10, "#C864B4", "#C864B4", "#FFAFCC", "#C864B4", "#C864B4", "#EBD255"},
      {11, "#F0B432", "#F0B432", "#FFD6A5", "#F0B432", "#F0B432", "#F0B432"},
      {12, "#3C3214", "#3C3214", "#463C28", "#3C3214", "#3C3214", "#3C3214"},
      {13, "#50B464", "#50B464", "#C0F2D8", "#50B464", "#50B464", "#50B464"},
      {14, "#000000", "#1E4628", "#284637", "#1E4628", "#000000", "#000000"},
      {15, "#D24646", "#D24646", "#FFADAD", "#D24646", "#D24646", "#D24646"},
      {16, "#FFFFFF", "#FFFFFF", "#462828", "#FFFFFF", "#FFFFFF", "#FFFFFF"},
      {17, "#666666", "#858585", "#8C8C9B", "#858585", "#46465A", "#505F55"},
      {18, "#525252", "#DADADA", "#E4E0EB", "#DADADA", "#1C1C2A", "#1C2820"},
      {19, "#3B3B3B", "#E9E9E9", "#F4F0F8", "#FCF2E1", "#191926", "#19231C"},
      {20, "#525252", "#DADADA", "#E8E2F0", "#F5E6CD", "#282837", "#26322A"},
      {21, "#AF9B3C", "#AF9B3C", "#FFC8B4", "#F58232", "#AF9B3C", "#FFBE3C"},
      {22, "#EBD255", "#D2B946", "#8ECAE6", "#F58232", "#EBD255", "#5AB464"},
      {23, "#000000", "#000000", "#213146", "#FFFFFF", "#000000", "#000000"},
      {24, "#EBD255", "#AF9B3C", "#8ECAE6", "#F58232", "#EBD255", "#5AB464"},
      {25, "#FFFFFF", "#1B1B1B", "#3A3A46", "#1B1B1B", "#FFFFFF", "#FFFFFF"},
      {26, "#DADADA", "#525252", "#5E5E6E", "#525252", "#C8C8DC", "#C8D2CD"},
      {27, "#82C8C8", "#50828C", "#82A0A0", "#8C6450", "#82C8C8", "#96BEA0"},
      {28, "#3B3B3B", "#F0F0F5", "#EEEBF5", "#F8F0E4", "#191928", "#19261E"},
      {29, "#64A0DC", "#1E64B4", "#648CC8", "#286EAA", "#64A0DC", "#64AAC8"},
      {30, "#AA8CC8", "#785A96", "#A082B4", "#966478", "#AA8CC8", "#968CB4"},
      {31, "#D2B946", "#D2B946", "#B496C8", "#FFA050", "#D2B946", "#96C882"},
      {32, "#5AB464", "#328C46", "#64B482", "#46965A", "#5AB464", "#78D282"},
      {33, "#858585", "#858585", "#A0A0AF", "#858585", "#646478", "#6E7D73"},
  };
  // A slot added to the palettes without a row here stops the test. Only the number of rows is
  // compared, so each row must name its own slot.
  ASSERT_EQ(std::size(table), slot_count);
  for (const auto& row : table) {
    for (std::size_t t = 0; t < themes.size(); ++t) {
      EXPECT_EQ(hex(themes[t].palette->at(row.slot)), row.values[t]) << themes[t].display_name << " slot " << row.slot;
    }
  }
  // The loop looks slots up by number; these go through the Slot names. Dark's "#858585", for
  // instance, is the value in rows 5 and 33.
  EXPECT_EQ(hex(dark_palette[Slot::text_tertiary]), "#858585");
  EXPECT_EQ(hex(forest_palette[Slot::md_checkbox_todo]), "#6E7D73");
  EXPECT_EQ(hex(pastel_palette[Slot::fg_on_badge]), "#213146");
}

TEST(Theme, IdsFromTheirStoredNames) {
  // The match is exact: a capital letter or a space on either side gives no id, just as an unknown
  // or empty name does.
  const struct {
    std::string_view text;
    std::optional<ThemeId> id;
  } cases[] = {
      {"dark", ThemeId::Dark},       {"light", ThemeId::Light},       {"pastel", ThemeId::Pastel},
      {"sunrise", ThemeId::Sunrise}, {"midnight", ThemeId::Midnight}, {"forest", ThemeId::Forest},
      {"Dark", std::nullopt},        {" dark", std::nullopt},         {"dark ", std::nullopt},
      {"", std::nullopt},            {"solarized", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ThemeId::from_str(c.text), c.id) << c.text;
  // The number behind an id is fixed as well, and the loop below checks that each theme's stored
  // name leads back to its own id.
  EXPECT_EQ(static_cast<int>(*ThemeId::from_str("midnight")), 4);
  for (const Theme& theme : themes) EXPECT_EQ(ThemeId::from_str(theme.id.stored_name()), theme.id);
}

TEST(Theme, TheListInItsOrderWithKeyLetters) {
  std::string names;
  std::string keys;
  for (std::size_t i = 0; i < themes.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(themes[i].id), i);
    // Addresses are compared, so theme_of has to return the array's own element and not an equal
    // copy.
    EXPECT_EQ(&theme_of(themes[i].id), &themes[i]);
    names += std::string(themes[i].display_name) + " ";
    keys += themes[i].key;
  }
  // Joining the names and keys into one string checks order, count and spelling together; a theme
  // added or moved changes both strings.
  EXPECT_EQ(names, "Dark Light Pastel Sunrise Midnight Forest ");
  EXPECT_EQ(keys, "dlpsmf");
}

TEST(Theme, TheCurrentThemeChangesAsOne) {
  // Relies on Dark being current at the start. The id and the palette pointer are separate
  // variables, and one call to set_current_theme must move both.
  EXPECT_EQ(CURRENT_THEME_ID, ThemeId::Dark);
  EXPECT_EQ(CURRENT_THEME_PTR, &dark_palette);
  set_current_theme(ThemeId::Sunrise);
  EXPECT_EQ(CURRENT_THEME_ID, ThemeId::Sunrise);
  EXPECT_EQ(CURRENT_THEME_PTR, &sunrise_palette);
  set_current_theme(ThemeId::Dark);
  EXPECT_EQ(CURRENT_THEME_PTR, &dark_palette);
}

TEST(Color, HexTexts) {
  // Leading '#' characters are optional and may repeat: "##abc" leaves "abc", and three digits are
  // doubled to AA BB CC. Any count other than three or six is refused. "+12345" and "#ab " have a
  // fitting length but hold a character that is no hex digit, which a lenient number parser might
  // let through.
  const struct {
    std::string_view text;
    std::optional<Color> color;
  } cases[] = {
      {"#FF8000", Color::rgb(0xFF, 0x80, 0x00)},
      {"ff8000", Color::rgb(0xFF, 0x80, 0x00)},
      {"#aBcDeF", Color::rgb(0xAB, 0xCD, 0xEF)},
      {"##abc", Color::rgb(0xAA, 0xBB, 0xCC)},
      {"#000", Color::rgb(0, 0, 0)},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#12345g", std::nullopt},
      {"#ab ", std::nullopt},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"+12345", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(color::hex_to_color(c.text), c.color) << c.text;
}

}  // namespace
}  // namespace mw::tui::theme
