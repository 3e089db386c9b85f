// Finding the token in the five places and the repairs a load makes.

#include <gtest/gtest.h>

#include "tests/ping/token_store_fixture.hpp"

namespace mw::ping::test {
namespace {

using Strings = std::map<std::string, std::string>;

// Adds nothing to the base fixture except a suite name of its own; each test still starts with a
// fresh home, an empty keychain and a new store from SetUp.
class TokenLoading : public TokenStoreTest {};

TEST_F(TokenLoading, AKeychainTokenAloneIsReturnedAndNoFileAppears) {
  put_shared(sample_token(100));
  EXPECT_EQ(store_->load_token(), sample_token(100));
  // Reading has no side effect here: a complete keychain token is not copied out to the fallback
  // file.
  EXPECT_FALSE(fs::exists(fallback_));
}

// A bad expiry does not fail the load: the token still comes back with expires_at 0. One leading
// plus sign is accepted, while a minus sign, trailing letters and empty text read as 0. The last
// two cases sit on the 64-bit edge: 2^64 overflows and becomes 0, and 2^64 - 1 is kept exactly.
TEST_F(TokenLoading, StoredExpiryTextsReadAsDecimalOrZero) {
  const struct {
    std::optional<std::string> text;
    std::uint64_t expires_at;
  } cases[] = {{std::nullopt, 0}, {"+42", 42}, {"42", 42}, {"-42", 0}, {"4x", 0}, {"", 0},
               {"18446744073709551616", 0}, {"18446744073709551615", 18446744073709551615u}};
  for (const auto& c : cases) {
    // Rewrites all five entries, so neither the text nor the erased entry of the case before
    // carries over.
    put_shared(sample_token());
    if (c.text) {
      put_shared(expires_at_account, *c.text);
    } else {
      // Removes the expiry entry itself; the load must still succeed, which shows that this field,
      // unlike the email, is not a required one.
      keychain_->entries.erase({std::string(keychain_service), std::string(expires_at_account)});
    }
    const auto token = store_->load_token();
    ASSERT_TRUE(token) << token.error().display();
    EXPECT_EQ(token->expires_at, c.expires_at) << c.text.value_or("<absent>");
  }
}

// One missing required field disqualifies the whole keychain token before any expiry is compared:
// the keychain's 100 loses to the fallback's 50.
TEST_F(TokenLoading, AnIncompleteKeychainGivesWayToTheFallbackWhichMovesIn) {
  put_shared(sample_token(100));
  keychain_->entries.erase({std::string(keychain_service), std::string(user_email_account)});
  put_fallback(sample_token(50, "u-2", "fallback-access"));
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(50, "u-2", "fallback-access"));
  EXPECT_TRUE(has_line(log.lines(), "debug Shared keychain token missing one or more required fields")) << log.text();
  EXPECT_EQ(shared(access_token_account), "fallback-access");
  // This entry was erased above, so finding it again shows that the move wrote the full set and
  // not just the access token.
  EXPECT_EQ(shared(user_email_account), "ann@example.com");
}

TEST_F(TokenLoading, AFresherFallbackOfTheSameAccountWinsAndStays) {
  // The email differs from the fallback's in letter case alone while the user id is equal, and the
  // two must still count as one account; otherwise the keychain would win, as it does between
  // different accounts without a marker.
  put_shared(sample_token(100, "u-1", "keychain-access", "ANN@example.com"));
  put_fallback(sample_token(200, "u-1", "fallback-access"));
  EXPECT_EQ(store_->load_token(), sample_token(200, "u-1", "fallback-access"));
  EXPECT_EQ(shared(access_token_account), "fallback-access");
  EXPECT_EQ(shared(expires_at_account), "200");
  // Winning copies the fallback into the keychain but does not clear the file, in contrast to a
  // tie, where the keychain wins and the file's auth keys go.
  EXPECT_EQ(fallback().at(std::string(access_token_account)), "fallback-access");
}

// The fallback has to be strictly newer to win, so 100 against 100 stays with the keychain. The
// marker names the fallback's user here and still changes nothing, because it decides only between
// different accounts.
TEST_F(TokenLoading, EqualExpiriesKeepTheKeychainAndClearTheFallback) {
  put_shared(sample_token(100, "u-1", "keychain-access"));
  put_fallback(sample_token(100, "u-1", "fallback-access"), {{"__shared_fallback_prefer", "u-1"}, {"theirs", "x"}});
  EXPECT_EQ(store_->load_token(), sample_token(100, "u-1", "keychain-access"));
  // Clearing takes the five auth keys and the marker but leaves a key the store does not own, and
  // that key is what keeps the file in existence.
  EXPECT_EQ(fallback(), (Strings{{"theirs", "x"}}));
}

// Between different accounts the expiry has no say: the fallback's 900 loses to the keychain's 100
// because no marker vouches for it.
TEST_F(TokenLoading, DifferentAccountsWithoutMarkerKeepTheKeychain) {
  put_shared(sample_token(100, "u-1", "keychain-access"));
  put_fallback(sample_token(900, "u-2", "fallback-access"));
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(100, "u-1", "keychain-access"));
  EXPECT_TRUE(has_line(log.lines(),
                       "warning Shared keychain and fallback token identities differ keychain_user=u-1 "
                       "fallback_user=u-2"))
      << log.text();
  // The losing fallback held nothing but auth keys, so clearing them removes the file as well.
  EXPECT_FALSE(fs::exists(fallback_));
}

// The marker outranks the expiry: the fallback wins with 100 against 900 because the marker names
// its user, u-2.
TEST_F(TokenLoading, TheMarkerNamingTheFallbackUserMakesItWinAndClearsTheKeychain) {
  put_shared(sample_token(900, "u-1", "keychain-access"));
  // An entry that put_shared(token) does not write, so the clearing meets more in the keychain
  // than the token's own five fields.
  put_shared(user_created_at_account, "2024");
  put_fallback(sample_token(100, "u-2", "fallback-access"), {{"__shared_fallback_prefer", "u-2"}});
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(100, "u-2", "fallback-access"));
  EXPECT_TRUE(has_line_starting(log.lines(), "warning Shared keychain and fallback token identities differ"));
  EXPECT_TRUE(has_line(log.lines(),
                       "warning Fallback token selected for identity mismatch; clearing stale keychain auth entries "
                       "user_id=u-2"));
  // In this branch the keychain is emptied and not overwritten with the winner, so the fallback
  // file is now the one copy of the token. That is why the token and the marker must both still be
  // in it below.
  EXPECT_TRUE(shared_is_empty());
  EXPECT_EQ(fallback().at("__shared_fallback_prefer"), "u-2");
  EXPECT_EQ(fallback().at(std::string(access_token_account)), "fallback-access");
}

// With no keychain token there is no conflict for the marker to settle, so the fallback moves into
// the keychain just as it would without one.
TEST_F(TokenLoading, AMarkerWithoutKeychainTokenChangesNothing) {
  put_fallback(sample_token(100, "u-2", "fallback-access"), {{"__shared_fallback_prefer", "u-2"}});
  EXPECT_EQ(store_->load_token(), sample_token(100, "u-2", "fallback-access"));
  EXPECT_EQ(shared(access_token_account), "fallback-access");
}

// The file is needed at three points, for its token, for its marker and for the clearing
// afterwards. Each failure is logged at debug level and passed over, so a broken fallback cannot
// cost the user a good keychain token.
TEST_F(TokenLoading, AnUnreadableFallbackLeavesTheKeychainTokenAfterThreeDebugLines) {
  put_shared(sample_token(100));
  // The byte 0xff cannot occur in UTF-8, so the file exists but cannot be read as a JSON store.
  mw::test::write_file(fallback_, "{\"k\":\"\xff\"}");
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(100));
  const auto lines = log.lines();
  EXPECT_TRUE(has_line_starting(lines, "debug Shared fallback token read failed; using keychain token snapshot error="));
  EXPECT_TRUE(has_line_starting(
      lines, "debug Shared fallback preference marker read failed; using keychain preference error="));
  EXPECT_TRUE(has_line_starting(lines, "debug Failed to clear stale shared fallback auth entries after keychain read"));
  EXPECT_TRUE(fs::exists(fallback_));
}

// Without a keychain token to fall back on, the same unreadable file makes the whole shared step
// fail. That failure is logged and the search goes on to the legacy item instead of ending with
// the error.
TEST_F(TokenLoading, AnUnreadableFallbackWithoutKeychainTokenFallsToTheLegacyItem) {
  mw::test::write_file(fallback_, "{\"k\":\"\xff\"}");
  put_legacy(sample_token(7));
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(7));
  EXPECT_TRUE(has_line_starting(log.lines(), "debug Shared keychain load failed: Token storage error: "));
  EXPECT_TRUE(has_line(log.lines(), "info Loaded token from legacy Ping keychain"));
}

TEST_F(TokenLoading, NothingAnywhereIsNotAuthenticatedAfterBothDebugLines) {
  mw::test::LogCapture log;
  const auto token = store_->load_token();
  ASSERT_FALSE(token);
  // The legacy step ended in a storage error, yet the caller is told that there is no login; the
  // details of both steps are left to the debug log.
  EXPECT_EQ(token.error(), PingError::not_authenticated());
  const auto lines = log.lines();
  EXPECT_TRUE(has_line(lines, "debug Shared keychain load failed: Not authenticated. Run 'marblewick-ping auth' first."));
  EXPECT_TRUE(has_line_starting(lines, "debug Legacy keychain load failed: Token storage error: "));
}

TEST_F(TokenLoading, ALegacyItemAloneMovesIntoTheSharedKeychain) {
  put_legacy(sample_token(7));
  EXPECT_EQ(store_->load_token(), sample_token(7));
  EXPECT_EQ(shared(access_token_account), "new-access");
  EXPECT_EQ(shared(expires_at_account), "7");
  // The legacy item goes once the shared keychain holds the token, so one copy remains.
  EXPECT_FALSE(legacy());
}

// The legacy token wins only when strictly newer, and then it moves: 300 beats 100, even for
// another account, where a fallback would need the marker. A legacy token that is not newer loses,
// and what happens to it depends on its owner: the same account's item stays, another account's is
// removed.
TEST_F(TokenLoading, LegacyItemsAreSettledAgainstTheSharedToken) {
  const struct {
    const char* name;
    AuthToken legacy;
    bool legacy_wins;
    bool legacy_stays;
  } cases[] = {
      {"same account, equal expiry", sample_token(100, "u-1", "legacy-access"), false, true},
      {"same account, older", sample_token(50, "u-1", "legacy-access"), false, true},
      {"other account, older", sample_token(50, "u-9", "legacy-access"), false, false},
      {"same account, newer", sample_token(300, "u-1", "legacy-access"), true, false},
      {"other account, newer", sample_token(300, "u-9", "legacy-access"), true, false},
  };
  for (const auto& c : cases) {
    // Cases that the legacy token wins leave it in the shared keychain, so each case starts from
    // an empty one.
    keychain_->entries.clear();
    put_shared(sample_token(100));
    put_legacy(c.legacy);
    const auto token = store_->load_token();
    ASSERT_TRUE(token) << c.name;
    EXPECT_EQ(*token, c.legacy_wins ? c.legacy : sample_token(100)) << c.name;
    EXPECT_EQ(legacy().has_value(), c.legacy_stays) << c.name;
    // The shared keychain must end up with whichever token was returned, so that the next load
    // gives the same answer.
    EXPECT_EQ(shared(access_token_account), c.legacy_wins ? "legacy-access" : "new-access") << c.name;
  }
}

// The newer token is still returned when it cannot be moved. Its legacy item may go only after the
// shared write has succeeded, or the one copy of the newer token would be lost.
TEST_F(TokenLoading, ANewerLegacyItemStaysWhenTheSharedKeychainRefusesWrites) {
  put_shared(sample_token(100));
  put_legacy(sample_token(300, "u-1", "legacy-access"));
  // Affects the store's own writes only; the put helpers fill the keychain's map directly.
  fail_keychain_writes();
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(300, "u-1", "legacy-access"));
  EXPECT_TRUE(legacy());
  EXPECT_EQ(shared(access_token_account), "new-access");
}

// A file readable by others is still used: its mode is narrowed first, then it is loaded, moved to
// the shared keychain and removed, in the order of the log lines below.
TEST_F(TokenLoading, AnOpenTokenFileIsNarrowedLoadedAndMigrated) {
  put_token_file(to_pretty_json(sample_token(5)).expose(), 0644);
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(5));
  const auto lines = log.lines();
  EXPECT_TRUE(has_line(lines, "warning Token file has overly permissive permissions (644), fixing to 0600"));
  EXPECT_TRUE(has_line(lines, "info Token found in file, migrating to keychain"));
  EXPECT_TRUE(has_line(lines, "info Token migrated from file to shared keychain"));
  EXPECT_TRUE(has_line(lines, "info Token file removed after successful migration"));
  EXPECT_FALSE(fs::exists(token_file_));
  EXPECT_EQ(shared(expires_at_account), "5");

  // A second load must be answered by the shared keychain, without coming to the token file again.
  mw::test::LogCapture again;
  EXPECT_EQ(store_->load_token(), sample_token(5));
  EXPECT_EQ(again.text().find("Token found in file"), std::string::npos);
}

TEST_F(TokenLoading, AnOwnerOnlyTokenFileGivesNoWarning) {
  put_token_file(to_pretty_json(sample_token(5)).expose(), 0600);
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(5));
  EXPECT_EQ(log.text().find("permissive"), std::string::npos);
}

TEST_F(TokenLoading, ALinkedTokenFileIsRefusedAndLeftAlone) {
  const fs::path target = home_ / "token.json";
  // The target holds a valid token, so the refusal can only come from the link and not from the
  // content.
  mw::test::write_file(target, to_pretty_json(sample_token(5)).expose());
  fs::create_symlink(target, token_file_);
  const auto token = store_->load_token();
  ASSERT_FALSE(token);
  // This error ends the load and reaches the caller; it is not turned into the plain answer that
  // nobody is logged in.
  EXPECT_EQ(token.error().display(), "Token storage error: Security error: token file is a symlink");
  EXPECT_TRUE(fs::is_symlink(token_file_));
  EXPECT_EQ(mw::test::read_file(target), to_pretty_json(sample_token(5)).expose());
}

// A link with no target gives the ordinary answer for an absent token, not the symlink error of
// the test above.
TEST_F(TokenLoading, ADanglingLinkCountsAsNoTokenFile) {
  fs::create_symlink(home_ / "missing.json", token_file_);
  EXPECT_EQ(store_->load_token().error(), PingError::not_authenticated());
}

TEST_F(TokenLoading, ATokenFileWithoutEmailIsInvalidAndStays) {
  // The JSON is well formed and lacks the email, so it gets past the parser and fails on the
  // required field.
  put_token_file(R"({"access_token":"a","refresh_token":"r","user_id":"u"})");
  const auto token = store_->load_token();
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().kind(), PingErrorKind::InvalidToken);
  EXPECT_NE(token.error().display().find("missing field `email`"), std::string::npos);
  // A file that could not be used is not deleted, as nothing was migrated from it.
  EXPECT_TRUE(fs::exists(token_file_));
}

TEST_F(TokenLoading, ATokenFileGoesToTheLegacyItemWhenOnlyTheSharedKeychainRefuses) {
  put_token_file(to_pretty_json(sample_token(5)).expose());
  // Only this one write fails, since writes_stay_failing is off. The shared save stops at once
  // with nothing to roll back, and the next write, the legacy item, goes through.
  keychain_->fail_write_number = 1;  // the shared write's first account
  EXPECT_EQ(store_->load_token(), sample_token(5));
  EXPECT_EQ(legacy(), to_compact_json(sample_token(5)).expose());
  // A move to the legacy item counts as a migration too, so the file may go.
  EXPECT_FALSE(fs::exists(token_file_));
  EXPECT_TRUE(shared_is_empty());
}

TEST_F(TokenLoading, ATokenFileStaysAndReachesTheFallbackWhenNoKeychainTakesIt) {
  put_token_file(to_pretty_json(sample_token(5)).expose());
  fail_keychain_writes();
  mw::test::LogCapture log;
  EXPECT_EQ(store_->load_token(), sample_token(5));
  EXPECT_TRUE(has_line(log.lines(), "warning Keeping token file because keychain migration failed"));
  // Neither keychain holds the token, so deleting the file would leave the fallback snapshot as
  // the only copy.
  EXPECT_TRUE(fs::exists(token_file_));
  EXPECT_EQ(fallback().at(std::string(user_id_account)), "u-1");
  // The next load finds it in the fallback file.
  EXPECT_EQ(store_->load_token(), sample_token(5));
}

}  // namespace
}  // namespace mw::ping::test
