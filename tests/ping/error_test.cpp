// The library's error texts and its small cloud helpers.

#include <gtest/gtest.h>

#include "ping/cloud_helpers.hpp"
#include "ping/error.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::ping {
namespace {

// Pins the texts that users see for the library's errors and the behaviour of two helpers that the
// cloud client relies on. The first test builds an error with each listed factory and compares its
// kind and full display text, including the prefix put before a caller's detail. The others check
// which strings pass as a notification id and how a setting is read from the environment. The
// cases are independent, so a new one can be added without touching the rest.
TEST(PingErrorDisplay, EveryKindReadsAsUsersSeeIt) {
  const struct {
    PingError error;
    PingErrorKind kind;
    std::string text;
  } cases[] = {
      {PingError::not_authenticated(), PingErrorKind::NotAuthenticated,
       "Not authenticated. Run 'marblewick-ping auth' first."},
      {PingError::invalid_token("missing field `email`"), PingErrorKind::InvalidToken,
       "Invalid token format: missing field `email`"},
      {PingError::token_storage("No home directory"), PingErrorKind::TokenStorage,
       "Token storage error: No home directory"},
      {PingError::session_expired(), PingErrorKind::SessionExpired,
       "Session expired. Run 'marblewick-ping auth' to re-authenticate."},
      {PingError::supabase("Notification not found"), PingErrorKind::Supabase,
       "Supabase error: Notification not found"},
      {PingError::service_unavailable(), PingErrorKind::ServiceUnavailable,
       "Marblewick service unavailable. Try again later."},
      {PingError::rate_limited(), PingErrorKind::RateLimited,
       "Auto-response rate limit exceeded (10/hour). Wait before adding more."},
      {PingError::queue_full(), PingErrorKind::QueueFull,
       "Queue limit reached (100 items max). Remove or use existing items first."},
      {PingError::http("timed out"), PingErrorKind::Http, "HTTP error: timed out"},
      {PingError::json("expected value at line 1 column 1"), PingErrorKind::Json,
       "JSON error: expected value at line 1 column 1"},
      {PingError::websocket("closed"), PingErrorKind::WebSocket, "WebSocket error: closed"},
      {PingError::timeout(), PingErrorKind::Timeout, "Timeout waiting for response"},
      {PingError::dismissed(), PingErrorKind::Dismissed, "User dismissed the notification"},
      {PingError::invalid_request("Invalid notification ID format"), PingErrorKind::InvalidRequest,
       "Invalid MCP request: Invalid notification ID format"},
      {PingError::storage("Notification not found"), PingErrorKind::Storage, "Storage error: Notification not found"},
      {PingError::dialog_process("exit 2"), PingErrorKind::DialogProcess, "Dialog process error: exit 2"},
      {PingError::config("SUPABASE_URL not set"), PingErrorKind::Config, "Config error: SUPABASE_URL not set"},
      {PingError::history("gone"), PingErrorKind::History, "History error: gone"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.kind(), c.kind) << c.text;
    EXPECT_EQ(c.error.display(), c.text);
  }
  // Kept out of the table because just a part of its text is checked, the name of the dialog
  // program; the wording around it may change.
  const PingError missing_dialog = PingError::dialog_not_found();
  EXPECT_EQ(missing_dialog.kind(), PingErrorKind::DialogNotFound);
  EXPECT_NE(missing_dialog.display().find("marblewick-dialog"), std::string::npos);
  EXPECT_EQ(kind_name(PingErrorKind::TokenStorage), "TokenStorage");
  EXPECT_EQ(kind_name(PingErrorKind::History), "History");
}

TEST(IsValidUuid, AcceptsOnlyTheHyphenatedHexForm) {
  // A valid id has 36 characters with hyphens at offsets 8, 13, 18 and 23 and hex digits of either
  // case elsewhere. The all-zero id passes, so the version digit is not looked at. The case with
  // hyphens elsewhere has the right length and number of hyphens but a "0" at offset 8.
  const struct {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"00000000-0000-0000-0000-000000000000", true},
      {"0189ABCD-EF01-7abc-8DEF-0123456789AB", true},
      {"0189abcdef017abc8def0123456789ab", false},                // 32 digits, no hyphens
      {"{0189abcd-ef01-7abc-8def-0123456789ab}", false},          // braces
      {"0189abcd-ef01-7abc-8def-0123456789ag", false},            // a "g"
      {"0189abcd-ef01-7abc-8def-0123456789\xc3\xa9", false},      // 36 bytes, one of them non-ASCII
      {"0189abcd0ef01-7abc-8def-0123456789a-", false},            // hyphens elsewhere
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_uuid(c.text), c.valid) << c.text;
}

TEST(GetSupabaseEnv, SetValuesComeBackEvenEmptyAndMissingOnesNameTheVariable) {
  {
    // An empty value counts as set and is returned as it is. Refusing it is left to
    // SupabaseClient::create, which has its own message for an empty setting. The braces end this
    // setting before the next one begins.
    test::ScopedEnv set("MW_PING_TEST_SETTING", "");
    EXPECT_EQ(get_supabase_env("MW_PING_TEST_SETTING"), "");
  }
  test::ScopedEnv unset("MW_PING_TEST_SETTING", std::nullopt);
  const auto missing = get_supabase_env("MW_PING_TEST_SETTING");
  ASSERT_FALSE(missing);
  // The message must name the variable that was asked for, as it is what tells the user which one
  // to set.
  EXPECT_EQ(missing.error().display(),
            "Config error: MW_PING_TEST_SETTING not set. Set it at compile time or as an environment variable.");
  // Declared while the unset guard is still alive; the two are destroyed in reverse order, this
  // one first. The value is not valid UTF-8, so the variable is present and yet reading it fails.
  test::ScopedEnv bad("MW_PING_TEST_SETTING", "\xff");
  EXPECT_FALSE(get_supabase_env("MW_PING_TEST_SETTING"));
}

}  // namespace
}  // namespace mw::ping
