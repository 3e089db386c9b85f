// The auth service's records and its client, the client through the
// recording HTTP client: what goes out, and what a reply reads as.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/supabase/account.hpp"
#include "core/supabase/auth_client.hpp"
#include "core/supabase/auth_records.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw::supabase {
namespace {

// The reader takes a session as an object read by key or as an array read by position. Refusals
// are compared by their whole text, so a changed wording fails here too.
TEST(AuthRecords, TheSessionRecordInBothForms) {
  // The unknown key `x` is passed over, and `created_at` ends up in user_created_at.
  auto full = read_token(
      R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":7,"created_at":"t","x":1})");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->access_token.expose(), "a");
  EXPECT_EQ(full->refresh_token.expose(), "r");
  EXPECT_EQ(full->expires_at, 7u);
  EXPECT_EQ(full->user_created_at, "t");  // the second key of the field
  // Four elements are enough although the refusal below speaks of 6: the expiry may be left off
  // the end and then reads as 0.
  auto short_array = read_token(R"(["a","r","u","e"])");
  ASSERT_TRUE(short_array) << short_array.error();
  EXPECT_EQ(short_array->expires_at, 0u);
  // The round trip through AuthTokens must lose nothing that the equality compares.
  EXPECT_EQ(from_auth_tokens(to_auth_tokens(*full)), *full);

  // The exact texts also keep token values out of errors: a number in access_token is reported
  // only as "integer", while a bad expires_at is quoted. Byte 28 counts from zero and is the `o`
  // of `oops`; the secret before it is not repeated.
  const struct {
    const char* text;
    const char* error;
  } refused[] = {
      {R"(["a","r","u"])", "invalid length 3, expected struct McpAuthToken with 6 elements"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","created_at":"t","user_created_at":"t"})",
       "duplicate field `user_created_at`"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":-1})",
       "expires_at: invalid value: integer `-1`, expected u64"},
      {R"({"access_token":"a","refresh_token":"r","user_id":"u","email":"e","expires_at":1.5})",
       "expires_at: invalid type: floating point `1.5`, expected u64"},
      {R"({"access_token":"SECRET-A","refresh_token":"r","user_id":"u"})", "missing field `email`"},
      {R"({"access_token":987654321,"refresh_token":"r","user_id":"u","email":"e"})",
       "access_token: invalid type: integer, expected a string"},
      {R"({"access_token":"SECRET-B", oops})", "invalid JSON at byte 28"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    auto token = read_token(c.text);
    ASSERT_FALSE(token);
    // Dereferencing the error is sound only because the assertion above has ruled out a token.
    EXPECT_EQ(*token.error().text(), c.error);
  }
}

TEST(AuthRecords, TheTokenReplyAndItsUser) {
  auto reply = read_auth_response(
      R"({"access_token":"a2","refresh_token":"r2","expires_in":3600,"user":{"id":"u-1","role":"x"}})");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->refresh_token.expose(), "r2");
  // The expected user sets only its id, so the unknown `role` must leave no trace and the absent
  // fields must keep their defaults.
  EXPECT_EQ(reply->user, (AuthUser{.id = "u-1"}));
  auto nested = read_auth_response(R"({"access_token":"a2","refresh_token":"r2","expires_in":3600,"user":{}})");
  ASSERT_FALSE(nested);
  // An error inside a nested record is prefixed with the field that holds it.
  EXPECT_EQ(*nested.error().text(), "user: missing field `id`");
  // Objects only: the array form, even of all the values, is refused.
  EXPECT_EQ(*read_user(R"(["u",null,"t"])").error().text(), "invalid type: sequence, expected struct AuthUser");
  EXPECT_EQ(*read_auth_response(R"(["a","r",1,{"id":"u"}])").error().text(),
            "invalid type: sequence, expected struct AuthResponse");
  EXPECT_EQ(*read_auth_response(R"({"access_token":"a","refresh_token":"r","expires_in":1,"user":["u",null,null]})")
                 .error()
                 .text(),
            "user: invalid type: sequence, expected struct AuthUser");
}

TEST(AuthRecords, TheVerifyFunctionsReplies) {
  auto session = account::read_reset_session(R"({"access_token":"a","user":{"id":"u-1"}})");
  ASSERT_TRUE(session) << session.error();
  EXPECT_EQ(session->access_token->expose(), "a");
  // A reset session may come without a refresh token; its absence is an empty optional, not an
  // error.
  EXPECT_FALSE(session->refresh_token);
  EXPECT_EQ(session->user_id, "u-1");
  EXPECT_EQ(account::has_pending_token(R"({"pending_token":"p"})"), true);
  // An empty object is a valid reply that says no, unlike the wrong shapes refused below.
  EXPECT_EQ(account::has_pending_token("{}"), false);
  // Their brief texts follow "Failed to parse response: " on the sign-in prompt.
  const auto refused = [](const auto& result) {
    EXPECT_FALSE(result);
    // The text is handed back only for an InvalidResponse. Success or another kind gives an empty
    // string, which matches none of the expected texts.
    return result ? std::string() : result.error().kind() == ErrorKind::InvalidResponse ? *result.error().text() : "";
  };
  EXPECT_EQ(refused(account::read_reset_session(R"(["a","r",null])")),
            "invalid type: sequence, expected struct ResetReply");
  EXPECT_EQ(refused(account::has_pending_token(R"(["p"])")), "invalid type: sequence, expected struct SignupReply");
  EXPECT_EQ(refused(account::has_pending_token(R"({"pending_token":7})")),
            "pending_token: invalid type: integer, expected a string");
}

class AuthClientTest : public ::testing::Test {
 protected:
  // The recorder belongs to the fixture, so what a temporary client sent can still be read after
  // that client is gone.
  test::RecordingHttpClient http_;
  AuthClient client(std::string url = "https://project.example.test") {
    return AuthClient(http_, AuthConfig{.url = std::move(url), .anon_key = SecretString("anon-key")});
  }
};

TEST_F(AuthClientTest, TheUserLookupCarriesTheKeyAndTheSession) {
  // Replies are queued before the call that consumes them.
  http_.answer({.status = 401, .body = "expired"});
  auto response = client().get_user(SecretString("a1"));
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 401);  // a refusal is an answer, body included
  EXPECT_EQ(response->body.expose(), "expired");
  const auto sent = http_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "GET");
  EXPECT_EQ(sent[0].url, "https://project.example.test/auth/v1/user");
  EXPECT_EQ(sent[0].url_source, security::UrlSource::UserConfigured);
  EXPECT_TRUE(sent[0].credentials);
  // Comparing the whole list fixes the order of the headers and shows that no others go out.
  EXPECT_EQ(sent[0].headers, (std::vector<std::string>{"apikey: anon-key", "Authorization: Bearer a1"}));
  // The body is capped at 1048576 bytes; the remaining limits must equal the defaults of
  // HttpLimits.
  EXPECT_EQ(sent[0].limits, (net::HttpLimits{.max_body_bytes = std::size_t{1} << 20}));
}

TEST_F(AuthClientTest, TheRefreshBodyIsTheEscapedToken) {
  // The token is five characters: r, a quote, 1, a backslash and a line feed. The last two and the
  // quote must each be escaped in the JSON body. The loopback address also shows that plain HTTP
  // is accepted there.
  ASSERT_TRUE(client("http://127.0.0.1:5").refresh(SecretString("r\"1\\\n")));
  const auto sent = http_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:5/auth/v1/token?grant_type=refresh_token");
  EXPECT_EQ(sent[0].headers, (std::vector<std::string>{"apikey: anon-key", "Content-Type: application/json"}));
  EXPECT_EQ(sent[0].body, R"({"refresh_token":"r\"1\\\n"})");
}

TEST_F(AuthClientTest, CredentialsCrossPlainHttpOnlyToThisMachine) {
  // An address on the private network counts as another machine, just like a host name.
  for (const char* url : {"http://192.168.1.5:8000", "http://project.example.test"}) {
    SCOPED_TRACE(url);
    auto response = client(url).get_user(SecretString("a1"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), ErrorKind::Security);
  }
  // The refusal comes before sending: the recorder saw neither request.
  EXPECT_TRUE(http_.sent().empty());
  http_.fail(Error::network(HttpError{.code = 7, .message = "Failed to connect"}));
  auto failed = client().refresh(SecretString("r1"));
  ASSERT_FALSE(failed);
  // A transport failure, unlike a 401, is an error, and its message reaches the caller.
  EXPECT_EQ(failed.error().display(), "http: Failed to connect");
}

TEST(AuthErrorText, TrimmedAndCutAt200Characters) {
  // Trimming comes first, so the 200 characters kept are all x and the dots follow them directly.
  EXPECT_EQ(truncate_error_text(" \n" + std::string(250, 'x') + "\n "), std::string(200, 'x') + "...");
  // Exactly 200 characters are within the limit and gain no dots.
  EXPECT_EQ(truncate_error_text(std::string(200, 'y')), std::string(200, 'y'));
  std::string wide;
  for (int i = 0; i < 201; ++i) wide += "é";
  // The limit counts characters, not bytes: 201 two-byte letters make 402 bytes, and the cut after
  // 200 of them falls at byte 400, never inside a letter.
  EXPECT_EQ(truncate_error_text(wide), wide.substr(0, 400) + "...");
  // The byte 0xff cannot occur in UTF-8, so it is replaced by U+FFFD, whose encoding is the three
  // bytes expected here. The spaces at both ends are trimmed.
  EXPECT_EQ(read_error_body(net::HttpResponse{.status = 500, .body = SecretString("  b\xffoom ")}), "b\xef\xbf\xbdoom");
}

}  // namespace
}  // namespace mw::supabase
