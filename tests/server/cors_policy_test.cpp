// The cross-origin policy: what ALLOWED_ORIGINS builds or refuses, what it
// logs, and the headers it gives each answer.

#include "server/cors_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::server {
namespace {

// The leading level word is part of the text, since captured log lines are compared whole.
constexpr std::string_view restrictive_line = "info CORS restrictive mode: no cross-origin access allowed";

// One value and its expected outcome, which is one of three: restrictive mode (no `origins`, no
// `error`), a list that may be empty, or a refusal (`error` set). In a refusal `origins` is never
// looked at.
struct BuildCase {
  std::string name;
  std::optional<std::string> value;
  // The built policy: none for restrictive mode, else its list.
  std::optional<std::vector<std::string>> origins;
  // Compared in full even for a refused value, so an empty list there asserts that a refusal logs
  // nothing.
  std::vector<std::string> log;
  std::string error;  // display text when refused
};

TEST(CorsPolicy, BuildsFromTheValue) {
  const std::string a = "https://a.example";
  const std::string b = "https://b.example";
  const std::vector<BuildCase> cases = {
      {"unset", std::nullopt, std::nullopt, {std::string(restrictive_line)}, ""},
      {"empty", "", std::nullopt, {std::string(restrictive_line)}, ""},
      {"blanks", " \t \u3000", std::nullopt, {std::string(restrictive_line)}, ""},
      {"not UTF-8", "https://a.example,\xff", std::nullopt, {std::string(restrictive_line)}, ""},
      {"one origin", a, std::vector{a}, {"info CORS enabled for origins: " + a}, ""},
      {"blanks and an empty piece", "  " + a + " ,, \t" + b + "  ",
       std::vector{a, b}, {"info CORS enabled for origins:   " + a + " ,, \t" + b + "  "}, ""},
      {"duplicates kept in order", b + "," + a + "," + b, std::vector{b, a, b},
       {"info CORS enabled for origins: " + b + "," + a + "," + b}, ""},
      {"commas only", " , ,, ", std::vector<std::string>{}, {"info CORS enabled for origins:  , ,, "}, ""},
      {"a tab inside a piece", "https://a\t.example", std::vector<std::string>{"https://a\t.example"},
       {"info CORS enabled for origins: https://a\t.example"}, ""},
      {"a control character", a + ",https://b\x01.example", std::nullopt, {},
       "config: failed to parse header value"},
      {"a delete byte", "https://a\x7f.example", std::nullopt, {}, "config: failed to parse header value"},
      {"a line break inside a piece", "https://a\n.example", std::nullopt, {},
       "config: failed to parse header value"},
      {"a star", " * ", std::nullopt, {}, R"(config: ALLOWED_ORIGINS lists origins; "*" is not allowed)"},
      {"a star among origins", a + ",*", std::nullopt, {},
       R"(config: ALLOWED_ORIGINS lists origins; "*" is not allowed)"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case and before the policy is built, so it holds the lines of this case
    // alone.
    test::LogCapture log;
    const auto policy = CorsPolicy::from_value(c.value);
    EXPECT_EQ(log.lines(), c.log);
    if (!c.error.empty()) {
      ASSERT_FALSE(policy.has_value());
      EXPECT_EQ(policy.error().display(), c.error);
      // A refused result holds no policy, so the checks below must not reach it.
      continue;
    }
    ASSERT_TRUE(policy.has_value()) << policy.error().display();
    // Restrictive mode and a list of none both give empty `origins()`; only this check tells ""
    // from " , ,, ".
    EXPECT_EQ(policy->is_restrictive(), !c.origins.has_value());
    EXPECT_EQ(policy->origins(), c.origins.value_or(std::vector<std::string>{}));
  }
}

TEST(CorsPolicy, ReadsTheEnvironment) {
  {
    // The inner block ends this override before the next one of the same variable begins.
    const test::ScopedEnv env("ALLOWED_ORIGINS", " https://a.example ");
    const auto policy = CorsPolicy::from_env();
    ASSERT_TRUE(policy.has_value());
    EXPECT_EQ(policy->origins(), std::vector<std::string>{"https://a.example"});
  }
  const test::ScopedEnv env("ALLOWED_ORIGINS", std::nullopt);
  const auto policy = CorsPolicy::from_env();
  ASSERT_TRUE(policy.has_value());
  EXPECT_TRUE(policy->is_restrictive());
}

// Expected on every answer, with or without an origin: what is sent depends on the request's
// origin, and a cache has to know that.
const HeaderField vary_field{"vary", "origin, access-control-request-method, access-control-request-headers"};
const HeaderField methods_field{"access-control-allow-methods", "GET,POST,PUT,DELETE"};
const HeaderField headers_field{"access-control-allow-headers", "content-type,authorization"};
HeaderField origin_field(std::string origin) { return {"access-control-allow-origin", std::move(origin)}; }

struct DecisionCase {
  std::string name;
  std::optional<std::string> origin;
  std::vector<HeaderField> answer;
  std::vector<HeaderField> preflight;
};

// Whole vectors are compared, so a header too many or in another order fails too: vary first, then
// the origin if allowed, then methods and headers.
void check_decisions(const CorsPolicy& policy, const std::vector<DecisionCase>& cases) {
  for (const DecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(policy.answer_headers(c.origin), c.answer);
    EXPECT_EQ(policy.preflight_headers(c.origin), c.preflight);
  }
}

TEST(CorsPolicy, EchoesOnlyAListedOrigin) {
  test::LogCapture log;
  const auto policy = CorsPolicy::from_value(" https://a.example , , http://localhost:5173 ");
  ASSERT_TRUE(policy.has_value());
  // Blanks are trimmed from the configured pieces but not from the request's origin, which must
  // match exactly: letter case or a trailing slash is enough to miss. A miss drops only the
  // allow-origin header; a preflight still gets its methods and headers.
  check_decisions(*policy, {
      {"listed", "https://a.example", {vary_field, origin_field("https://a.example")},
       {vary_field, origin_field("https://a.example"), methods_field, headers_field}},
      {"the second listed", "http://localhost:5173", {vary_field, origin_field("http://localhost:5173")},
       {vary_field, origin_field("http://localhost:5173"), methods_field, headers_field}},
      {"another letter case", "https://A.example", {vary_field}, {vary_field, methods_field, headers_field}},
      {"a trailing slash", "https://a.example/", {vary_field}, {vary_field, methods_field, headers_field}},
      {"with its blanks", " https://a.example ", {vary_field}, {vary_field, methods_field, headers_field}},
      {"no origin header", std::nullopt, {vary_field}, {vary_field, methods_field, headers_field}},
      {"an empty origin", "", {vary_field}, {vary_field, methods_field, headers_field}},
  });
}

// The value ",," is not blank, so it builds a list with no entries instead of restrictive mode,
// and preflights keep their methods and headers.
TEST(CorsPolicy, AnEmptyListAllowsNoOriginButStillAnswersPreflights) {
  test::LogCapture log;
  const auto policy = CorsPolicy::from_value(",,");
  ASSERT_TRUE(policy.has_value());
  check_decisions(*policy, {
      {"any origin", "https://a.example", {vary_field}, {vary_field, methods_field, headers_field}},
      {"no origin", std::nullopt, {vary_field}, {vary_field, methods_field, headers_field}},
  });
}

// Unlike with an empty list, a preflight here gets neither methods nor headers.
TEST(CorsPolicy, RestrictiveModeSendsOnlyVary) {
  const CorsPolicy policy = CorsPolicy::restrictive();
  check_decisions(policy, {
      {"an origin", "https://a.example", {vary_field}, {vary_field}},
      {"no origin", std::nullopt, {vary_field}, {vary_field}},
  });
}

}  // namespace
}  // namespace mw::server
