/*
 * Pins how version strings are parsed, refused and ordered. The tests reach SemVer::parse either
 * through the helper v, which expects success and unwraps the value, or directly where parsing has
 * to fail and the error text is compared. Order and equality are then checked with the comparison
 * operators on the unwrapped values. No state is shared between the tests.
 */
#include "core/update/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::update {
namespace {

// A failed parse is recorded with its message but doesn't end the test: 0.0.0 stands in, so the
// caller still gets a value. That fallback has to stay a valid version, because its result is
// dereferenced.
SemVer v(std::string_view text) {
  auto parsed = SemVer::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : *parsed.error().text());
  return parsed ? *parsed : *SemVer::parse("0.0.0");
}

TEST(SemVer, ReadsEveryPart) {
  const SemVer version = v("12.0.345-rc.1.x-y+build.007");
  EXPECT_EQ(version.major(), 12u);
  EXPECT_EQ(version.minor(), 0u);
  EXPECT_EQ(version.patch(), 345u);
  EXPECT_EQ(version.pre_release(), (std::vector<std::string>{"rc", "1", "x-y"}));
  // Build parts are kept as text, so 007 keeps its zeros, while a pre-release part such as 01 is
  // refused in the next test.
  EXPECT_EQ(version.build(), (std::vector<std::string>{"build", "007"}));
  // This is 2^64 - 1, the largest value 64 unsigned bits hold; one more is refused as too large
  // below.
  EXPECT_EQ(v("18446744073709551615.0.0").major(), 18446744073709551615u);
}

TEST(SemVer, RefusesWhatIsNotStrictlyAVersion) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"v1.0.0", "unexpected character 'v' at position 0, expected the major version number"},
      {" 1.0.0", "unexpected character ' ' at position 0, expected the major version number"},
      {"1.0.0 ", "unexpected character ' ' at position 5, expected '-', '+' or the end of the version"},
      {"01.0.0", "leading zero in major version"},
      {"1.00.0", "leading zero in minor version"},
      {"1.0", "unexpected end of input, expected '.' after the minor version"},
      {"1.0.", "unexpected end of input, expected the patch version number"},
      {"", "unexpected end of input, expected the major version number"},
      {"1.0.0.0", "unexpected character '.' at position 5, expected '-', '+' or the end of the version"},
      {"1.0.0-", "empty pre-release identifier at position 6"},
      {"1.0.0-rc..1", "empty pre-release identifier at position 9"},
      {"1.0.0-01", "leading zero in pre-release identifier at position 6"},
      {"1.0.0-rc_1", "unexpected character '_' at position 8, expected a letter, digit, '-' or '.' in the pre-release"},
      {"1.0.0+", "empty build metadata identifier at position 6"},
      {"1.0.0+a+b",
       "unexpected character '+' at position 7, expected a letter, digit, '-' or '.' in the build metadata"},
      {"1.0.0-\xc3\xa9", "empty pre-release identifier at position 6"},
      {"1.0.\xc3\xa9", "unexpected character byte 0xc3 at position 4, expected the patch version number"},
      {"18446744073709551616.0.0", "major version number is too large"},
  };
  // Positions count from zero: in "1.0.0-rc..1" the second dot, where an identifier should begin,
  // is at 9.
  for (const auto& c : cases) {
    const auto parsed = SemVer::parse(c.text);
    // Stops the test here, since the next line reads an error that exists only after a failed
    // parse.
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed.error().text(), c.message) << c.text;
  }
}

TEST(SemVer, OrdersByPrecedenceThenBuildMetadata) {
  // Each strictly below the next.
  const std::vector<std::string> ascending = {
      "0.1.3-rc.1",   "0.1.3",         "0.1.4-alpha", "0.1.4-alpha.1", "0.1.4-alpha.beta", "0.1.4-beta", "0.1.4-beta.1",
      "0.1.4-beta.2", "0.1.4-beta.11", "0.1.4-rc.1",  "0.1.4",         "0.1.4+a",          "0.1.4+b",    "0.1.4+b.1",
      "0.1.10",       "0.2.0",         "1.0.0",       "10.0.0",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(v(ascending[i]), v(ascending[i + 1])) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(v(ascending[i + 1]), v(ascending[i])) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_GT(v("0.1.4-beta.1"), v("0.1.3"));
  EXPECT_LT(v("0.1.3-rc.1"), v("0.1.3"));
  EXPECT_EQ(v("1.0.0-rc.1+x"), v("1.0.0-rc.1+x"));
  EXPECT_NE(v("1.0.0+a"), v("1.0.0+b"));
  // Same value in a build part, spelt differently: still not equal.
  EXPECT_NE(v("1.0.0+01"), v("1.0.0+1"));
  // Numeric build parts compare as numbers; as text, "10" would sort before "2".
  EXPECT_LT(v("1.0.0+2"), v("1.0.0+10"));
}

}  // namespace
}  // namespace mw::update
