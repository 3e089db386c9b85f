// The version the App section and the about screen show.

#include "desktop/views/settings/screen/about_texts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace mw::views::settings {
namespace about_texts_tests {

TEST(AboutTexts, ShowsTheBuildsVersion) {
  const AboutTexts texts;
  // Checked first because the two comparisons below would also hold for an empty macro if the
  // screen showed nothing after "Version ".
  EXPECT_FALSE(std::string(MW_VERSION).empty());
  EXPECT_EQ(texts.version(), MW_VERSION);
  EXPECT_EQ(texts.version_line(), std::string("Version ") + MW_VERSION);
}

// A missing version and an empty one share the 1.0.0 fallback, while a given one is shown
// unchanged: "2.4.0-beta.1" keeps its suffix and yields "Version 2.4.0-beta.1".
TEST(AboutTexts, AVersionLeftOutShowsOnePointOh) {
  struct Case {
    std::optional<std::string> version;
    std::string shown;
  } const cases[] = {
      {std::nullopt, "1.0.0"},
      {"", "1.0.0"},
      {"2.4.0-beta.1", "2.4.0-beta.1"},
  };
  for (const Case& c : cases) {
    // The placeholder tells the absent case from the empty one, whose trace is blank.
    SCOPED_TRACE(c.version.value_or("(none)"));
    const AboutTexts texts(c.version);
    EXPECT_EQ(texts.version(), c.shown);
    EXPECT_EQ(texts.version_line(), "Version " + c.shown);
  }
}

}  // namespace about_texts_tests
}  // namespace mw::views::settings
