// The token's two written forms and the one reader of both.

#include <gtest/gtest.h>

#include <limits>

#include "ping/auth_token.hpp"
#include "tests/ping/sample_token.hpp"

namespace mw::ping {
namespace {

// Checks how a sign-in token becomes JSON text and is read back. The tests write a sample token in
// a compact and a pretty form, compare exact characters, then give both to read_auth_token and
// expect an equal token. The other tests hand the reader fixed texts: objects, arrays and
// malformed input whose error detail is searched for a phrase. The sample's access token holds a
// double quote, so writing it needs escaping.
AuthToken sample(std::uint64_t expires_at = 1700000000) {
  return test::sample_token(expires_at, "u-1", "acc\"ess");
}

TEST(AuthTokenJson, CompactFormHasNoWhiteSpaceAndFixedOrder) {
  EXPECT_EQ(to_compact_json(sample()).expose(),
            R"({"access_token":"acc\"ess","refresh_token":"new-refresh","user_id":"u-1","email":"ann@example.com",)"
            R"("expires_at":1700000000})");
  // An expiry of 0 is still written as a member, and the largest 64-bit value keeps its exact 20
  // digits; a trip through a double would round it to 18446744073709551616.
  EXPECT_NE(to_compact_json(sample(0)).expose().find(R"("expires_at":0})"), std::string_view::npos);
  EXPECT_NE(to_compact_json(sample(std::numeric_limits<std::uint64_t>::max())).expose().find("18446744073709551615"),
            std::string_view::npos);
}

TEST(AuthTokenJson, PrettyFormIsOneMemberALineWithoutTrailingNewline) {
  EXPECT_EQ(to_pretty_json(sample()).expose(),
            "{\n"
            "  \"access_token\": \"acc\\\"ess\",\n"
            "  \"refresh_token\": \"new-refresh\",\n"
            "  \"user_id\": \"u-1\",\n"
            "  \"email\": \"ann@example.com\",\n"
            "  \"expires_at\": 1700000000\n"
            "}");
}

TEST(AuthTokenJson, BothFormsReadBackEqual) {
  for (const AuthToken& token : {sample(), sample(0), sample(std::numeric_limits<std::uint64_t>::max())}) {
    EXPECT_EQ(read_auth_token(to_compact_json(token).expose()), token);
    EXPECT_EQ(read_auth_token(to_pretty_json(token).expose()), token);
  }
}

TEST(AuthTokenJson, ObjectsWithoutExpiryOrWithUnknownKeysRead) {
  // The keys come in reverse of the written order, and the unknown one holds nested values that
  // must be skipped whole.
  const auto token = read_auth_token(
      R"( {"extra":[1,{"a":null}],"email":"e","user_id":"u","refresh_token":"r","access_token":"a"} )");
  ASSERT_TRUE(token) << token.error().detail();
  EXPECT_EQ(token->expires_at, 0u);
  EXPECT_EQ(token->access_token.expose(), "a");
  EXPECT_EQ(token->email, "e");
}

TEST(AuthTokenJson, ArraysOfFourOrFiveValuesRead) {
  // An array has no keys, so position decides: access token, refresh token, user id, email, then
  // the expiry, which reads as 0 when left out.
  const auto five = read_auth_token(R"(["a","r","u","e",42])");
  ASSERT_TRUE(five) << five.error().detail();
  EXPECT_EQ(five->expires_at, 42u);
  EXPECT_EQ(five->user_id, "u");
  const auto four = read_auth_token(R"(["a","r","u","e"])");
  ASSERT_TRUE(four) << four.error().detail();
  EXPECT_EQ(four->expires_at, 0u);
}

TEST(AuthTokenJson, AnUnexpectedStringIsNotQuoted) {
  const auto token = read_auth_token(R"(["a","r","u","e","secret-looking"])");
  ASSERT_FALSE(token);
  // A misplaced value may be a secret, so the error names its type and not its text.
  EXPECT_EQ(token.error().detail().find("secret-looking"), std::string::npos) << token.error().detail();
  EXPECT_NE(token.error().detail().find("invalid type: a string, expected u64"), std::string::npos)
      << token.error().detail();
}

TEST(AuthTokenJson, MalformedTokensFailWithTheReadersWords) {
  const struct {
    std::string_view text;
    std::string_view message_part;
  } cases[] = {
      {R"(["a","r","u"])", "struct AuthToken with 5 elements"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u"})", "missing field `email`"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":-1})", "integer `-1`"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":1.5})", "floating point"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":"7"})", "expected u64"},
      {R"({"access_token":"a","access_token":"b","refresh_token":"r","user_id":"u","email":"e"})",
       "duplicate field `access_token`"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e"} x)", "trailing characters"},
  };
  // The expiry must be an unsigned integer: -1 does not wrap, 1.5 is not cut to 1 and the string
  // "7" is not converted. A repeated key fails instead of the later value winning.
  for (const auto& c : cases) {
    const auto token = read_auth_token(c.text);
    ASSERT_FALSE(token) << c.text;
    EXPECT_NE(token.error().detail().find(c.message_part), std::string::npos) << token.error().detail();
    // The texts are single lines, so the line number is fixed while the column is left open.
    EXPECT_NE(token.error().detail().find(" at line 1 column "), std::string::npos) << token.error().detail();
  }
}

}  // namespace
}  // namespace mw::ping
