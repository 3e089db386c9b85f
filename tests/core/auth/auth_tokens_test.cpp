// The password rule, the session record's forms, and the in-memory token
// store.

#include "core/auth/auth_tokens.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "core/auth/memory_token_storage.hpp"

namespace mw {
namespace {

// ---- password rule ---------------------------------------------------------

TEST(PasswordTest, LengthIsCountedInUtf8Bytes) {
  // One row pairs a password with the message it must be refused with; an empty `error` means the
  // password is accepted. The message is kept without the "validation error: " prefix, which the
  // loop puts in front before comparing.
  struct Case {
    std::string password;
    std::optional<std::string> error;
  };
  const std::string too_short = "Password must be at least 12 characters";
  // clang-format off
  const Case cases[] = {
      {"", "Password is required"},
      {"a", too_short},
      {"abcdefghijk", too_short},          // 11 bytes
      {"abcdefghijkl", std::nullopt},      // 12 bytes
      {"\u00e9bcdefghijk", std::nullopt},  // 11 characters, 12 bytes
      {"\u00e9bcdefghij", too_short},      // 10 characters, 11 bytes
      {"            ", std::nullopt},      // nothing but the length is checked
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.password);
    auto result = validate_password(c.password);
    if (!c.error) {
      EXPECT_TRUE(result);
      // An accepted password has no error to look at, so the row ends here; reading
      // `result.error()` on a success would be invalid.
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Validation);
    EXPECT_EQ(result.error().display(), "validation error: " + *c.error);
  }
}

// ---- the record ------------------------------------------------------------

AuthTokens sample_tokens() {
  // Shared by the tests below. The debug test searches for the two token texts and spells out the
  // whole record, so a changed value here must be changed there too.
  return AuthTokens{
      .access_token = SecretString("access-9d1f77e2"),
      .refresh_token = SecretString("refresh-4c0ab813"),
      .user_id = "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b",
      .email = "ada@example.com",
      .expires_at = 1767225600,
      .user_created_at = "2025-01-02T03:04:05Z",
  };
}

TEST(AuthTokensTest, DebugFormsHideBothTokens) {
  const AuthTokens tokens = sample_tokens();
  std::ostringstream streamed;
  streamed << tokens;
  // Covers the three ways a record turns into text: its own `debug()`, the stream operator, and
  // the printer GoogleTest uses when a comparison such as `EXPECT_EQ(stored(), next)` fails. A
  // token in the last one would end up in test logs.
  for (const std::string& form : {tokens.debug(), streamed.str(), ::testing::PrintToString(tokens)}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(form.find("access-9d1f77e2"), std::string::npos);
    EXPECT_EQ(form.find("refresh-4c0ab813"), std::string::npos);
  }
  EXPECT_EQ(tokens.debug(),
            "AuthTokens { access_token: <redacted>, refresh_token: <redacted>, "
            "user_id: \"6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b\", email: \"ada@example.com\", "
            "expires_at: 1767225600, user_created_at: Some(\"2025-01-02T03:04:05Z\") }");
}

// ---- the in-memory store ---------------------------------------------------

class TokenStorageTest : public ::testing::Test {
 protected:
  // Unwraps two layers: the outer result says whether reading worked, the inner optional whether a
  // session exists. A read failure is recorded as a test failure and then returned as
  // `std::nullopt`, so it can't pass unnoticed as "no session".
  std::optional<AuthTokens> stored() {
    auto tokens = storage_.get_tokens();
    EXPECT_TRUE(tokens) << tokens.error();
    return tokens ? std::move(*tokens) : std::nullopt;
  }

  // Kept as the concrete type because `remove_entry` is called on it to damage a session; all
  // other calls go through the interface reference below, which must be declared after the object
  // it binds to.
  MemoryTokenStorage memory_;
  TokenStorage& storage_ = memory_;
};

TEST_F(TokenStorageTest, StoresReplacesAndClearsASession) {
  EXPECT_EQ(stored(), std::nullopt);
  ASSERT_TRUE(storage_.store_tokens(sample_tokens()));
  EXPECT_EQ(stored(), sample_tokens());

  AuthTokens next = sample_tokens();
  next.access_token = SecretString("access-second");
  next.email = "grace@example.com";
  // The largest unsigned 64-bit value, 2^64 - 1. It would not fit a signed 64-bit number, so a
  // store that narrowed the expiry would fail the comparison below.
  next.expires_at = 18446744073709551615u;
  ASSERT_TRUE(storage_.store_tokens(next));
  EXPECT_EQ(stored(), next);

  ASSERT_TRUE(storage_.clear_tokens());
  EXPECT_EQ(stored(), std::nullopt);
  // Clearing what is already gone succeeds too.
  EXPECT_TRUE(storage_.clear_tokens());
}

// The first session does have a creation time. Storing the second must remove that entry, not
// merely skip it, or the old time would show up in the new session.
TEST_F(TokenStorageTest, SessionWithoutCreationTimeLeavesNoneBehind) {
  ASSERT_TRUE(storage_.store_tokens(sample_tokens()));
  AuthTokens without = sample_tokens();
  without.user_created_at.reset();
  ASSERT_TRUE(storage_.store_tokens(without));
  const auto tokens = stored();
  ASSERT_TRUE(tokens);
  EXPECT_EQ(tokens->user_created_at, std::nullopt);
}

TEST_F(TokenStorageTest, ASessionMissingARequiredTextIsNone) {
  for (std::string_view account : {access_token_account, refresh_token_account, user_id_account, user_email_account}) {
    SCOPED_TRACE(account);
    // Stores the full session again in each round, which puts back the entry removed in the round
    // before. Exactly one entry is missing at each check.
    ASSERT_TRUE(storage_.store_tokens(sample_tokens()));
    memory_.remove_entry(account);
    EXPECT_EQ(stored(), std::nullopt);
  }
}

TEST_F(TokenStorageTest, AMissingExpiryReadsAsExpired) {
  ASSERT_TRUE(storage_.store_tokens(sample_tokens()));
  memory_.remove_entry(expires_at_account);
  const auto tokens = stored();
  ASSERT_TRUE(tokens);
  // Zero lies before any present time, so the session is still returned with its other fields but
  // counts as long expired.
  EXPECT_EQ(tokens->expires_at, 0u);
  EXPECT_EQ(tokens->email, "ada@example.com");
}

}  // namespace
}  // namespace mw
