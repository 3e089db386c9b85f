/*
 * Exercises the emulator's account endpoints: sign-up and verification, password and refresh
 * grants, the user record and logout. Whether an access token is accepted is mostly judged by
 * using it, through the status of a plain read of notes. Tests that depend on time set or advance
 * the emulator's clock instead of waiting, and the token lifetime is set before the sign-in it
 * should affect.
 */
#include "tests/cloud_emulator/fixture.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace mw::test::cloud {
namespace {

class AuthTest : public EmulatorTest {
 protected:
  // The empty token makes post() send the public key as the bearer, since a sign-in has no session
  // yet. The refresh grant below is sent the same way.
  RawReply sign_in(const std::string& email, const std::string& password) {
    return post("/auth/v1/token?grant_type=password", "", {{"email", email}, {"password", password}});
  }
  RawReply refresh(const std::string& token) {
    return post("/auth/v1/token?grant_type=refresh_token", "", {{"refresh_token", token}});
  }
  int notes_status(const std::string& access_token) { return call("GET", "/rest/v1/notes", access_token).status; }
};

// The claims of a token, read without checking it.
nlohmann::json claims_of(const std::string& token) {
  // A JWT is header.claims.signature, so the claims lie between the two dots. The token must have
  // both.
  const auto first = token.find('.');
  const auto second = token.find('.', first + 1);
  std::string part = token.substr(first + 1, second - first - 1);
  // JWTs use the URL alphabet of base64 without padding, while EVP_DecodeBlock wants '+', '/' and
  // a length that is a multiple of four.
  for (char& c : part) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (part.size() % 4 != 0) part.push_back('=');
  std::string decoded(part.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
  decoded.resize(static_cast<std::size_t>(n));
  // EVP_DecodeBlock counts padding as zero bytes of output. Claims of 20 bytes encode to 27
  // characters, are padded to 28 and decode to 21, so the text is cut after its last brace before
  // parsing.
  return nlohmann::json::parse(decoded.substr(0, decoded.rfind('}') + 1));
}

TEST_F(AuthTest, SignUpVerifyAndSignIn) {
  const auto signup = post("/auth/v1/signup", "", {{"email", "new@example.com"}, {"password", "passphrase123"}});
  ASSERT_EQ(signup.status, 200) << signup.body;
  EXPECT_EQ(signup.json()["email"], "new@example.com");
  EXPECT_TRUE(signup.json()["email_confirmed_at"].is_null());

  const auto early = sign_in("new@example.com", "passphrase123");
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(early.json()["error_code"], "email_not_confirmed");

  const auto code = emulator.auth().signup_code("new@example.com");
  ASSERT_TRUE(code.has_value());
  // Picks a code that surely differs from the issued one, even if that happens to be 000000.
  const std::string wrong = *code == "000000" ? "111111" : "000000";
  const auto refused =
      post("/auth/v1/verify", "", {{"email", "new@example.com"}, {"token", wrong}, {"type", "signup"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.json()["error_code"], "otp_expired");

  const auto verified =
      post("/auth/v1/verify", "", {{"email", "new@example.com"}, {"token", *code}, {"type", "signup"}});
  ASSERT_EQ(verified.status, 200) << verified.body;
  for (const char* key : {"access_token", "refresh_token", "expires_in", "user"}) {
    EXPECT_TRUE(verified.json().contains(key)) << key;
  }
  EXPECT_EQ(verified.json()["user"]["email"], "new@example.com");
  EXPECT_EQ(notes_status(verified.json()["access_token"]), 200);

  const auto again = post("/auth/v1/signup", "", {{"email", "new@example.com"}, {"password", "passphrase123"}});
  EXPECT_EQ(again.status, 422);
  EXPECT_EQ(again.json()["msg"], "User already registered");

  EXPECT_EQ(sign_in("new@example.com", "passphrase123").status, 200);
  const auto bad = sign_in("new@example.com", "wrong-password");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json()["msg"], "Invalid login credentials");
}

TEST_F(AuthTest, AccessTokensAreSignedJwtsNamingTheUser) {
  // Set before the sign-in so that the expiry is exact: this time is 1740830400 in Unix seconds,
  // and a lifetime of 3600 gives 1740834000.
  emulator.clock().set(*parse_timestamp("2025-03-01T12:00:00Z"));
  const std::string id = emulator.auth().add_user("a@example.com", "passphrase123");
  const auto reply = sign_in("A@Example.com", "passphrase123");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const std::string token = reply.json()["access_token"];
  EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
  const auto claims = claims_of(token);
  EXPECT_EQ(claims["sub"], id);
  EXPECT_EQ(claims["email"], "a@example.com");
  EXPECT_EQ(claims["exp"], 1740830400 + 3600);
  EXPECT_EQ(reply.json()["expires_in"], 3600);

  // A token whose claims were changed no longer verifies.
  std::string tampered = token;
  // Alters the fifth character of the claims part, and puts in B if it already is A, so that the
  // token really changes.
  tampered[token.find('.') + 5] = tampered[token.find('.') + 5] == 'A' ? 'B' : 'A';
  EXPECT_EQ(notes_status(tampered), 401);
}

TEST_F(AuthTest, RefreshTokensRotateAndAreRefusedOnReuse) {
  const Tokens first = user("a@example.com");
  const auto second = refresh(first.refresh_token);
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string next = second.json()["refresh_token"];
  EXPECT_NE(next, first.refresh_token);

  const auto reused = refresh(first.refresh_token);
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.json()["error_code"], "refresh_token_already_used");
  EXPECT_EQ(refresh("never-issued").json()["error_code"], "refresh_token_not_found");

  // The reuse refused above does not end the session: the token issued in exchange still works.
  const auto third = refresh(next);
  EXPECT_EQ(third.status, 200) << third.body;
  EXPECT_EQ(notes_status(third.json()["access_token"]), 200);
}

TEST_F(AuthTest, ExpiredTokensAreRefusedUntilRefreshed) {
  emulator.auth().set_token_lifetime(std::chrono::seconds(60));
  const Tokens tokens = user("a@example.com");
  EXPECT_EQ(tokens.expires_in, 60);
  // One second past the lifetime of 60. The REST endpoint answers the expired token with 401 and
  // the user endpoint with 403, but the refresh token still renews the session.
  emulator.clock().advance(std::chrono::seconds(61));

  const auto rest = call("GET", "/rest/v1/notes", tokens.access_token);
  EXPECT_EQ(rest.status, 401);
  EXPECT_EQ(rest.json()["message"], "JWT expired");
  EXPECT_EQ(call("GET", "/auth/v1/user", tokens.access_token).status, 403);

  const auto renewed = refresh(tokens.refresh_token);
  ASSERT_EQ(renewed.status, 200) << renewed.body;
  EXPECT_EQ(notes_status(renewed.json()["access_token"]), 200);
}

TEST_F(AuthTest, TheUserEndpointReadsAndChangesTheAccount) {
  const Tokens tokens = user("a@example.com", "passphrase123");
  const auto read = call("GET", "/auth/v1/user", tokens.access_token);
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.json()["id"], tokens.user_id);
  EXPECT_EQ(read.json()["email"], "a@example.com");

  EXPECT_EQ(call("PUT", "/auth/v1/user", tokens.access_token, R"({"password":"another-passphrase"})").status, 200);
  EXPECT_EQ(sign_in("a@example.com", "passphrase123").status, 400);
  EXPECT_EQ(sign_in("a@example.com", "another-passphrase").status, 200);
  EXPECT_EQ(call("GET", "/auth/v1/user").status, 403);  // the public key is no session
}

TEST_F(AuthTest, TwoSignInsAreTwoDevicesAndLogoutEndsOnlyOne) {
  const Tokens laptop = user("a@example.com");
  // Signs in directly, because user() would add the account a second time.
  const auto desktop = emulator.auth().sign_in("a@example.com", "passphrase123");
  ASSERT_TRUE(desktop.has_value());
  EXPECT_EQ(desktop->user_id, laptop.user_id);

  EXPECT_EQ(call("POST", "/auth/v1/logout", laptop.access_token).status, 204);
  // Logout reaches the access token at once, not just the refresh token, so a valid signature is
  // not enough once the session has ended.
  EXPECT_EQ(notes_status(laptop.access_token), 401);
  EXPECT_EQ(refresh(laptop.refresh_token).status, 400);
  EXPECT_EQ(notes_status(desktop->access_token), 200);
  EXPECT_EQ(refresh(desktop->refresh_token).status, 200);
}

}  // namespace
}  // namespace mw::test::cloud
