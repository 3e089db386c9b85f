// The file form of the cached team memberships.

#include "core/sync/membership/team_memberships.hpp"

#include <gtest/gtest.h>

namespace mw::sync::membership {
namespace {

TEST(TeamMembershipsText, AnEmptyRecordIsFourLinesAndReadsBackEmpty) {
  const auto text = team_memberships_text({});
  ASSERT_TRUE(text);
  // An empty list and an empty map stay on their field's line as [] and {}, and there is no
  // newline after the last brace.
  EXPECT_EQ(*text, "{\n  \"team_ids\": [],\n  \"team_names\": {}\n}");
  EXPECT_EQ(parse_team_memberships(*text), CachedTeamMemberships{});
}

TEST(TeamMembershipsText, TeamsAreWrittenInOrderOneALineAndReadBack) {
  // The ids are given as t-2, t-1 but written as t-1, t-2, so the text does not depend on the
  // order of insertion. The quotes in the second name check escaping in both directions.
  const CachedTeamMemberships cache{.team_ids = {"t-2", "t-1"}, .team_names = {{"t-1", "Core"}, {"t-2", "Ops \"A\""}}};
  const auto text = team_memberships_text(cache);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"team_ids\": [\n"
            "    \"t-1\",\n"
            "    \"t-2\"\n"
            "  ],\n"
            "  \"team_names\": {\n"
            "    \"t-1\": \"Core\",\n"
            "    \"t-2\": \"Ops \\\"A\\\"\"\n"
            "  }\n"
            "}");
  EXPECT_EQ(parse_team_memberships(*text), cache);
}

TEST(TeamMembershipsText, ReadingRules) {
  struct Case {
    const char* text;
    std::optional<CachedTeamMemberships> read;  // none: refused
    const char* message = "";                   // part of the refusal
  };
  // Repeats are treated by where they stand: a repeated field is refused, a repeated id collapses
  // into one, and for a repeated team name key the last value wins, here "Two". An unknown field
  // is skipped. The last case gives the two fields by position in an array, and its trailing space
  // is accepted where a trailing "x" is not.
  const Case cases[] = {
      {"{}", std::nullopt, "missing field `team_ids`"},
      {R"({"team_ids":[]})", std::nullopt, "missing field `team_names`"},
      {R"({"team_ids":[],"team_ids":[],"team_names":{}})", std::nullopt, "duplicate field `team_ids`"},
      {R"({"team_ids":[],"team_names":{}} x)", std::nullopt, "trailing characters"},
      {R"({"team_ids":[1],"team_names":{}})", std::nullopt, "expected a string"},
      {R"({"team_ids":["a"],"team_names":{},"owner":"x"})", CachedTeamMemberships{.team_ids = {"a"}}},
      {R"({"team_ids":["a","a"],"team_names":{"a":"One","a":"Two"}})",
       CachedTeamMemberships{.team_ids = {"a"}, .team_names = {{"a", "Two"}}}},
      {R"([["a"],{"a":"One"}] )", CachedTeamMemberships{.team_ids = {"a"}, .team_names = {{"a", "One"}}}},
  };
  for (const auto& c : cases) {
    const auto read = parse_team_memberships(c.text);
    if (c.read) {
      ASSERT_TRUE(read) << c.text << ": " << *read.error().text();
      EXPECT_EQ(*read, *c.read) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_NE(read.error().text()->find(c.message), std::string::npos) << c.text << ": " << *read.error().text();
      EXPECT_NE(read.error().text()->find("line 1 column"), std::string::npos) << *read.error().text();
    }
  }
}

}  // namespace
}  // namespace mw::sync::membership
