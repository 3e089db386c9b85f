/*
 * Checks how a signed-in session is split into keychain items, read back and cleared. Most cases
 * drive the storage through an in-memory keychain that journals writes and removals and can be
 * told to refuse a given one, so both the stored values and the order of operations can be
 * compared. The last case goes without a session bus, where secrets land in a private file that
 * the daemon's own token storage must be able to read. Throughout, an absent session is a
 * successful result holding nothing, while a refused read is an error.
 */
#include "core/daemon/keychain_token_storage.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/daemon/daemon_token_storage.hpp"
#include "tests/support/files.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;

class KeychainTest : public ::testing::Test {
 protected:
  KeychainTest() {
    auto owned = std::make_unique<test::MemoryKeychain>();
    // The raw pointer is taken before the move, since `owned` is null afterwards. It stays usable
    // for as long as `storage_` holds the keychain.
    keychain_ = owned.get();
    storage_.emplace(std::move(owned), temp_ / "config");
  }

  Result<void> store(std::uint64_t expires_at, std::optional<std::string> created_at = std::nullopt) {
    return store_auth_tokens(*storage_, SecretString("access"), SecretString("refresh"), "user-1", "u@example.com",
                             expires_at, created_at);
  }
  // Looks straight into the fake rather than through `storage_`, so a mistake in reading back
  // cannot hide one in writing.
  std::optional<std::string> item(std::string_view account) const {
    return keychain_->value(keychain_service, account);
  }

  // Declared first and so destroyed last: the directory outlives the storage that was given a path
  // inside it.
  test::TempDir temp_;
  test::MemoryKeychain* keychain_ = nullptr;
  std::optional<KeychainTokenStorage> storage_;
};

TEST_F(KeychainTest, ASessionIsOneItemPerFieldUnderTheSharedService) {
  ASSERT_TRUE(store(1700000000, "2024-01-01T00:00:00Z"));
  EXPECT_EQ(keychain_->journal,
            (std::vector<std::string>{"set supabase_access_token", "set supabase_refresh_token",
                                      "set supabase_user_id", "set supabase_user_email", "set supabase_expires_at",
                                      "set supabase_user_created_at"}));
  EXPECT_EQ(item("supabase_expires_at"), "1700000000");
  auto session = get_auth_tokens(*storage_);
  ASSERT_TRUE(session && *session) << session.error();
  EXPECT_EQ(**session, (AuthTokens{.access_token = SecretString("access"),
                                   .refresh_token = SecretString("refresh"),
                                   .user_id = "user-1",
                                   .email = "u@example.com",
                                   .expires_at = 1700000000,
                                   .user_created_at = "2024-01-01T00:00:00Z"}));

  // A later session without a creation time leaves none of the earlier one.
  ASSERT_TRUE(store(1));
  // Were the old item left in place, the next read would pair the new session with the earlier
  // creation time.
  EXPECT_EQ(item("supabase_user_created_at"), std::nullopt);
  EXPECT_EQ(keychain_->journal.back(), "remove supabase_user_created_at");
}

TEST_F(KeychainTest, AFailedWriteDeletesWhatThisCallWroteAndLeavesNoSession) {
  // Put directly into the map, so it neither shows in the journal nor counts towards the write
  // that fails.
  keychain_->entries[{std::string(keychain_service), "supabase_user_email"}] = SecretString("old@example.com");
  keychain_->fail_write_number = 3;  // supabase_user_id
  auto stored = store(5);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().display(), "keychain error: failed to store secret: write refused");
  // Writes 1 and 2 succeed and are journaled; the refused third leaves no entry, and the two that
  // landed are then removed in the order they were written.
  EXPECT_EQ(keychain_->journal,
            (std::vector<std::string>{"set supabase_access_token", "set supabase_refresh_token",
                                      "remove supabase_access_token", "remove supabase_refresh_token"}));
  // What the call did not write keeps its old value.
  EXPECT_EQ(item("supabase_user_email"), "old@example.com");
  // The email alone is left, and a partial set of items reads as no session, not as an error.
  auto session = get_auth_tokens(*storage_);
  ASSERT_TRUE(session);
  EXPECT_EQ(*session, std::nullopt);
}

TEST_F(KeychainTest, AbsentItemsAndMalformedExpiries) {
  ASSERT_TRUE(store(7, "created"));
  keychain_->entries.erase({std::string(keychain_service), "supabase_user_created_at"});
  auto without_creation = get_auth_tokens(*storage_);
  ASSERT_TRUE(without_creation && *without_creation);
  EXPECT_EQ((*without_creation)->user_created_at, std::nullopt);

  // An expiry that is not wholly a number in range reads as 0 and the session survives. The long
  // value is 2^64, one more than 64 bits hold, and "1 " fails for its trailing space.
  for (const std::string expiry : {"soon", "-1", "", "18446744073709551616", "1 "}) {
    keychain_->entries[{std::string(keychain_service), "supabase_expires_at"}] = SecretString(expiry);
    auto session = get_auth_tokens(*storage_);
    ASSERT_TRUE(session && *session) << expiry;
    EXPECT_EQ((*session)->expires_at, 0u) << expiry;
  }

  // The expiry is still the malformed "1 ", which alone did not cost the session, so it is the
  // missing email that does.
  keychain_->entries.erase({std::string(keychain_service), "supabase_user_email"});
  auto without_email = get_auth_tokens(*storage_);
  ASSERT_TRUE(without_email);
  EXPECT_EQ(*without_email, std::nullopt);
}

TEST_F(KeychainTest, ExpiriesAreWrittenInFull) {
  // Both ends of the range: a trip through a signed or floating type would spoil the upper one.
  for (const std::uint64_t expiry : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
    ASSERT_TRUE(store(expiry));
    EXPECT_EQ(item("supabase_expires_at"), std::to_string(expiry));
    auto session = get_auth_tokens(*storage_);
    ASSERT_TRUE(session && *session);
    EXPECT_EQ((*session)->expires_at, expiry);
  }
  // The loop's last pass left the maximum in place; the literal pins its decimal form
  // independently of `std::to_string`.
  EXPECT_EQ(item("supabase_expires_at"), "18446744073709551615");
}

TEST_F(KeychainTest, OneItemOperationsAndTheirFailures) {
  auto missing = storage_->get_secret("github_token");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
  EXPECT_TRUE(storage_->delete_secret("github_token"));

  auto unnamed = storage_->store_secret("", SecretString("x"));
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error().kind(), KeychainError::Kind::Entry);
  EXPECT_EQ(unnamed.error().display(), "failed to create keychain entry: an account name must be a non-empty text");

  // No session is stored here, so the access token is absent too. The refused read must still
  // surface: stopping at the first absent item would report a plain signed-out state instead.
  keychain_->fail_read_of.insert("supabase_refresh_token");
  auto unreadable = get_auth_tokens(*storage_);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().display(), "keychain error: failed to retrieve secret: read refused");

  // The same key was deleted without error above while absent, so only the refusal makes the
  // difference now.
  keychain_->fail_removal_of.insert("github_token");
  auto kept = storage_->delete_secret("github_token");
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().display(), "failed to delete secret: removal refused");
  EXPECT_EQ(kept.error().debug(), "Delete(Keychain(\"removal refused\"))");
}

// The match is on the whole key and its case: a longer key, an upper-case one and the bare prefix
// all fail, and `github_token` is not counted although the storage accepts it.
TEST(KeychainSecretKeys, OnlyTheCredentialKeysExactly) {
  const struct {
    std::string_view key;
    bool secret;
  } cases[] = {
      {"supabase_access_token", true},     {"supabase_refresh_token", true}, {"supabase_user_id", true},
      {"supabase_user_email", true},       {"supabase_expires_at", true},    {"supabase_user_created_at", true},
      {"last_proxy_auth_token", true},     {"last_proxy_url", false},        {"supabase_access_token_2", false},
      {"SUPABASE_ACCESS_TOKEN", false},    {"supabase_", false},             {"", false},
      {"github_token", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_secret_key(c.key), c.secret) << c.key;
}

// Without a session bus the terminal UI, the daemon and the command-line
// sign-in share one session in the daemon's private file.
TEST(KeychainWithoutSessionBus, TheDaemonReadsTheSessionStoredHere) {
  test::TempDir temp;
  const test::ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  // Clearing the address alone may not be enough, as D-Bus clients can fall back to a socket named
  // `bus` in the runtime directory. Both overrides must be in force before the storage is opened.
  const test::ScopedEnv runtime("XDG_RUNTIME_DIR", temp.path().string());
  const platform::UserPaths paths{.home = temp / "home", .config_dir = temp / "config"};

  auto storage = KeychainTokenStorage::open(paths);
  ASSERT_TRUE(storage) << storage.error();
  EXPECT_TRUE(storage->uses_fallback_file());
  ASSERT_TRUE(storage->store_secret("github_token", SecretString("gh")));
  ASSERT_TRUE(store_auth_tokens(*storage, SecretString("access"), SecretString("refresh"), "user-1",
                                "u@example.com", 42, std::nullopt));
  // The test never creates this directory, so the storage does, open to its owner only, as is the
  // file in it.
  EXPECT_EQ(test::mode_of(temp / "config"), 0700u);
  EXPECT_EQ(test::mode_of(temp / "config" / "auth-secrets.json"), 0600u);

  // A second storage opened on the same paths, so what it returns has come through the file and
  // not from the first one's memory.
  auto daemon = DaemonTokenStorage::open(paths);
  ASSERT_TRUE(daemon) << daemon.error();
  auto session = daemon->get_tokens();
  ASSERT_TRUE(session && *session) << session.error();
  EXPECT_EQ((*session)->access_token.expose(), "access");
  EXPECT_EQ((*session)->user_id, "user-1");
  EXPECT_EQ((*session)->expires_at, 42u);

  // Clearing the session keeps the file's other keys.
  ASSERT_TRUE(storage->clear_tokens());
  auto gone = get_auth_tokens(*storage);
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, std::nullopt);
  auto github = storage->get_secret("github_token");
  ASSERT_TRUE(github && *github);
  EXPECT_EQ((*github)->expose(), "gh");
}

}  // namespace
}  // namespace mw::daemon
