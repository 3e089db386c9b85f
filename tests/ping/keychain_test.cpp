// The keychain operations over an in-memory keychain that fails on demand.

#include <gtest/gtest.h>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "ping/keychain.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/ping/sample_token.hpp"

namespace mw::ping {
namespace {

using Journal = std::vector<std::string>;

// Drives KeychainAccess against an in-memory keychain whose reads, writes and removals can be made
// to fail, and judges it by the returned error text, the entries left behind and the journal of
// changes. A test sets up the failures on the keychain first and then calls the access object,
// which works on that same keychain through a pointer. Much of the file follows the whole-token
// save, which writes one account after another and undoes its finished writes in reverse when a
// step fails. The last test passes a null pointer in place of a keychain.
AuthToken token(std::uint64_t expires_at = 1700000000) { return ping::test::sample_token(expires_at); }

class KeychainOps : public ::testing::Test {
 protected:
  mw::test::MemoryKeychain keychain_;
  // Keeps the address of keychain_, so entries and failures that a test sets later are seen by the
  // next call.
  KeychainAccess access_{&keychain_};

  // Inserts into the map directly, past the keychain's own write path. Seeded values therefore
  // stay out of the journal and do not count towards fail_write_number.
  void put(std::string_view account, std::string value) {
    keychain_.entries.insert_or_assign({std::string(keychain_service), std::string(account)},
                                       SecretString(std::move(value)));
  }
  std::optional<std::string> shared(std::string_view account) const { return keychain_.value(keychain_service, account); }
};

TEST_F(KeychainOps, MissingItemsReadAsNoneAndDeleteFine) {
  // Two layers come back: the outer result says whether the read worked, the inner optional
  // whether an item was there. A missing item is a successful read of nothing.
  const auto read = access_.load_optional_secret(keychain_service, access_token_account);
  ASSERT_TRUE(read);
  EXPECT_FALSE(*read);
  EXPECT_TRUE(access_.delete_secret(keychain_service, access_token_account));
  EXPECT_TRUE(access_.delete_shared_marblewick_keychain());
}

TEST_F(KeychainOps, PrimitiveFailuresCarryTheKeychainsWords) {
  keychain_.fail_reads = true;
  keychain_.fail_write_number = 1;
  keychain_.fail_removal_of = {std::string(access_token_account)};
  EXPECT_EQ(access_.load_optional_secret(keychain_service, access_token_account).error().display(),
            "Token storage error: Failed to read from keychain: read refused");
  EXPECT_EQ(access_.store_secret(access_token_account, SecretString("x")).error().display(),
            "Token storage error: Failed to write to keychain: write refused");
  EXPECT_EQ(access_.delete_secret(keychain_service, access_token_account).error().display(),
            "Token storage error: Failed to delete from keychain: removal refused");
}

TEST_F(KeychainOps, WholeTokenWriteStoresFiveFieldsAndDropsCreatedAt) {
  // Seeded so that the last check proves a removal, not just that the save never writes this
  // account.
  put(user_created_at_account, "2024-01-01");
  ASSERT_TRUE(access_.save_to_shared_marblewick_keychain(token(0)));
  EXPECT_EQ(shared(access_token_account), "new-access");
  EXPECT_EQ(shared(refresh_token_account), "new-refresh");
  EXPECT_EQ(shared(user_id_account), "u-1");
  EXPECT_EQ(shared(user_email_account), "ann@example.com");
  // An expiry of 0 is stored as the text "0"; it is not taken for a missing value.
  EXPECT_EQ(shared(expires_at_account), "0");
  EXPECT_FALSE(shared(user_created_at_account));
}

TEST_F(KeychainOps, FailureAtTheUserIdRestoresRefreshThenAccess) {
  put(access_token_account, "old-access");  // the refresh account did not exist
  // Writes are counted from 1 in the order access, refresh, user id, so the third one fails. Only
  // that one does: the restoring write that follows is the fourth and goes through.
  keychain_.fail_write_number = 3;
  const auto saved = access_.save_to_shared_marblewick_keychain(token());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(), "Token storage error: Failed to write to keychain: write refused");
  // The refused write leaves no journal entry. The undo runs backwards: refresh had no earlier
  // value and is removed, access had one and is set back to "old-access".
  EXPECT_EQ(keychain_.journal, (Journal{"set supabase_access_token", "set supabase_refresh_token",
                                        "remove supabase_refresh_token", "set supabase_access_token"}));
  EXPECT_EQ(shared(access_token_account), "old-access");
  EXPECT_FALSE(shared(refresh_token_account));
  EXPECT_FALSE(shared(user_id_account));
}

TEST_F(KeychainOps, AFailedPreviousValueReadStopsThereAndRollsBack) {
  // Each account's old value is read just before that account is written. The email read fails
  // after three writes, and since none of the three had an old value, the rollback removes them
  // all.
  keychain_.fail_read_of = {std::string(user_email_account)};
  const auto saved = access_.save_to_shared_marblewick_keychain(token());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(), "Token storage error: Failed to read from keychain: read refused");
  EXPECT_EQ(keychain_.journal,
            (Journal{"set supabase_access_token", "set supabase_refresh_token", "set supabase_user_id",
                     "remove supabase_user_id", "remove supabase_refresh_token", "remove supabase_access_token"}));
  EXPECT_TRUE(keychain_.entries.empty());
}

TEST_F(KeychainOps, AFailedRestoreWarnsAndTheWalkGoesOn) {
  // The second write fails with only the access token stored. That token had no earlier value, so
  // undoing it means a removal, and the next line refuses it. The save still returns a failure,
  // and the rollback problem shows up only in the log.
  keychain_.fail_write_number = 2;
  keychain_.fail_removal_of = {std::string(access_token_account)};
  mw::test::LogCapture log;
  EXPECT_FALSE(access_.save_to_shared_marblewick_keychain(token()));
  EXPECT_NE(log.text().find("warning Failed to apply shared keychain rollback backup entry key=supabase_access_token"),
            std::string::npos)
      << log.text();
}

TEST_F(KeychainOps, AFailedCreatedAtDeletionOnlyWarns) {
  keychain_.fail_removal_of = {std::string(user_created_at_account)};
  mw::test::LogCapture log;
  ASSERT_TRUE(access_.save_to_shared_marblewick_keychain(token()));
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << log.text();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // error text after "error=" is left open.
  EXPECT_EQ(lines[0].rfind("warning Failed to clear stale shared created_at during token save error=", 0), 0u);
  EXPECT_EQ(shared(expires_at_account), "1700000000");
}

TEST_F(KeychainOps, DeleteAllNamesEveryFailureInAccountOrder) {
  for (std::string_view account : token_accounts) put(account, "v");
  // Listed here with created_at first, yet the message names refresh first: the order comes from
  // walking token_accounts, not from the order of the failures.
  keychain_.fail_removal_of = {std::string(user_created_at_account), std::string(refresh_token_account)};
  const auto removed = access_.delete_shared_marblewick_keychain();
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().display(),
            "Token storage error: Failed to delete shared keychain entries: supabase_refresh_token: Token storage "
            "error: Failed to delete from keychain: removal refused, supabase_user_created_at: Token storage error: "
            "Failed to delete from keychain: removal refused");
  EXPECT_EQ(keychain_.entries.size(), 2u);  // only the two that failed
}

TEST_F(KeychainOps, LegacyItemHoldsCompactJsonAndReadsBack) {
  mw::test::LogCapture log;
  ASSERT_TRUE(access_.save_to_keychain(token(0)));
  // Unlike the shared entries, the legacy item packs the whole token into one value, without
  // spaces and with the expiry as a number.
  EXPECT_EQ(keychain_.value(legacy_ping_service, legacy_ping_account),
            R"({"access_token":"new-access","refresh_token":"new-refresh","user_id":"u-1","email":"ann@example.com",)"
            R"("expires_at":0})");
  EXPECT_NE(log.text().find("debug Saved token to system keychain"), std::string::npos);
  EXPECT_EQ(access_.load_from_keychain(), token(0));
}

TEST_F(KeychainOps, LegacyItemMissingOrMalformedFails) {
  // Nothing is stored yet, so this is the missing item. It counts as a storage failure, while an
  // item that is present but lacks a field is an invalid token.
  EXPECT_EQ(access_.load_from_keychain().error().kind(), PingErrorKind::TokenStorage);
  keychain_.entries.insert_or_assign({std::string(legacy_ping_service), std::string(legacy_ping_account)},
                                     SecretString(R"({"access_token":"a"})"));
  const auto read = access_.load_from_keychain();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), PingErrorKind::InvalidToken);
  EXPECT_NE(read.error().display().find("missing field `refresh_token`"), std::string::npos);
}

TEST(KeychainWithoutOne, NothingIsFoundDeletionsSucceedWritesFail) {
  KeychainAccess none(nullptr);
  // The star opens the outer result, so what is tested is the optional inside it: without a
  // keychain a read succeeds and finds nothing.
  EXPECT_FALSE(*none.load_optional_secret(keychain_service, access_token_account));
  EXPECT_TRUE(none.delete_shared_marblewick_keychain());
  EXPECT_EQ(none.save_to_keychain(token()).error().display(),
            "Token storage error: Keychain error: no keychain on this machine");
  EXPECT_FALSE(none.save_to_shared_marblewick_keychain(token()));
}

}  // namespace
}  // namespace mw::ping
