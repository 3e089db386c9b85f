// Ids compared in one form: every spelling of a UUID the core accepts gives
// the hyphenated lower-case text the cloud writes, the same through both
// overloads, and anything else gives none.

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/state/providers/canonical_uuid.hpp"

namespace mw::test {
namespace canonical_uuid_tests {

// The form expected back: 32 lower-case digits in groups of 8, 4, 4, 4 and 12, which with four
// hyphens makes 36 characters.
constexpr std::string_view canonical = "550e8400-e29b-41d4-a716-446655440000";

// No `expected` value means that the text has to be refused.
struct IdCase {
  std::string label;
  std::string text;
  std::optional<std::string> expected;
};

TEST(CanonicalUuid, EverySpellingOfAUuidGivesTheLowerCaseFormAndAnythingElseNone) {
  const std::string id(canonical);
  // The refused texts are near misses. The one with misplaced hyphens has groups of 7 and 5 where
  // 8 and 4 belong, so it still has 36 characters and a check of the length alone would let it
  // through. White space is not trimmed, even at the ends.
  const std::vector<IdCase> cases = {
      {"upper case", "550E8400-E29B-41D4-A716-446655440000", id},
      {"lower case", id, id},
      {"mixed case", "550e8400-E29B-41d4-A716-446655440000", id},
      {"between braces", "{550E8400-E29B-41D4-A716-446655440000}", id},
      {"as a URN", "urn:uuid:550e8400-e29b-41d4-a716-446655440000", id},
      {"without hyphens", "550E8400E29B41D4A716446655440000", id},
      {"the nil UUID", "00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
      {"empty", "", std::nullopt},
      {"garbage", "not-a-uuid", std::nullopt},
      {"a digit short", "550e8400-e29b-41d4-a716-44665544000", std::nullopt},
      {"a digit that is no hexadecimal", "550e8400-e29b-41d4-a716-44665544000g", std::nullopt},
      {"hyphens in the wrong places", "550e840-0e29b-41d4-a716-446655440000", std::nullopt},
      {"an open brace only", "{550e8400-e29b-41d4-a716-446655440000", std::nullopt},
      {"white space around it", " 550e8400-e29b-41d4-a716-446655440000\n", std::nullopt},
      {"white space inside it", "550e8400-e29b-41d4- a716-446655440000", std::nullopt},
  };
  for (const auto& id_case : cases) {
    SCOPED_TRACE(id_case.label);
    EXPECT_EQ(state::canonical_uuid(std::string_view(id_case.text)), id_case.expected);
    const auto as_qt = state::canonical_uuid(QString::fromStdString(id_case.text));
    // Compared first and with ASSERT, because the line below reads `expected`, which is empty for
    // a refused text.
    ASSERT_EQ(as_qt.has_value(), id_case.expected.has_value());
    if (as_qt) {
      EXPECT_EQ(as_qt->toStdString(), *id_case.expected);
    }
  }
}

}  // namespace canonical_uuid_tests
}  // namespace mw::test
