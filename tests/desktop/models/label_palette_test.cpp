/*
 * Pins the label palette as fixed data: ten names and colours in order, one spelling of the hex
 * text, and a default colour that has to match the entry at index 4.
 */
#include "desktop/models/label_palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace mw::models {
namespace {

TEST(LabelPaletteTest, TheTenColoursComeInGridOrderWithTheirNames) {
  std::vector<std::pair<std::string, std::string>> listed;
  for (const PaletteColor& color : label_palette()) listed.emplace_back(color.name, color.hex);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Rose", "#FDA4AF"}, {"Peach", "#FDBA74"}, {"Amber", "#FCD34D"},    {"Lime", "#BEF264"}, {"Mint", "#6EE7B7"},
      {"Cyan", "#67E8F9"}, {"Sky", "#7DD3FC"},   {"Lavender", "#C4B5FD"}, {"Pink", "#F0ABFC"}, {"Gray", "#D1D5DB"},
  };
  EXPECT_EQ(listed, expected);
}

TEST(LabelPaletteTest, EveryColourIsAHashAndSixUpperCaseHexDigits) {
  for (const PaletteColor& color : label_palette()) {
    // Stops before front() and begin() + 1 are used, which an empty text would not allow.
    ASSERT_EQ(color.hex.size(), 7U) << color.name;
    EXPECT_EQ(color.hex.front(), '#') << color.name;
    // The cast matters because std::isdigit must not be given a negative char. Lower case a to f
    // fails here.
    EXPECT_TRUE(std::all_of(color.hex.begin() + 1, color.hex.end(), [](char c) {
      return std::isdigit(static_cast<unsigned char>(c)) != 0 || (c >= 'A' && c <= 'F');
    })) << color.hex;
  }
}

TEST(LabelPaletteTest, TheDefaultColourIsMintTheFifthSwatch) {
  EXPECT_EQ(default_label_color, "#6EE7B7");
  EXPECT_EQ(label_palette()[4], (PaletteColor{"Mint", "#6EE7B7"}));
}

}  // namespace
}  // namespace mw::models
