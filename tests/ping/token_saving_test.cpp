// Saving the token: the shared keychain first, then the legacy places with
// a snapshot in the fallback file, and what each path clears.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <limits>

#include "tests/ping/token_store_fixture.hpp"

namespace mw::ping::test {
namespace {

using Strings = std::map<std::string, std::string>;
using Journal = std::vector<std::string>;

// Uses lstat so that a link would show its own mode and not its target's. The mask drops the file
// type bits, which lets the result be compared with a plain 0600. A failed lstat is recorded as a
// test failure and yields 0.
mode_t mode_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Gives the exact content expected in the fallback file. The keys are spelled out instead of taken
// from the constants, so a changed constant, which would orphan tokens already stored, fails the
// tests.
Strings snapshot_of(const AuthToken& token, Strings extra = {}) {
  Strings out = {{"supabase_access_token", std::string(token.access_token.expose())},
                 {"supabase_refresh_token", std::string(token.refresh_token.expose())},
                 {"supabase_user_id", token.user_id},
                 {"supabase_user_email", token.email},
                 {"supabase_expires_at", std::to_string(token.expires_at)}};
  // A merge keeps the keys already present, so `extra` can add entries such as the marker but
  // cannot replace a field of the token.
  out.merge(extra);
  return out;
}

class TokenSaving : public TokenStoreTest {
 protected:
  // Removals are refused by account name and stay refused until the test empties the set.
  void fail_every_removal() {
    for (std::string_view account : token_accounts) keychain_->fail_removal_of.insert(std::string(account));
  }
};

TEST_F(TokenSaving, ASharedSaveClearsEveryOtherPlace) {
  put_shared(user_created_at_account, "2024");
  put_legacy(sample_token(1));
  put_token_file(to_pretty_json(sample_token(1)).expose());
  put_fallback(sample_token(1), {{"__shared_fallback_prefer", "u-1"}});
  // The largest expiry must survive as decimal text; a detour through a signed or floating-point
  // number would change it.
  const AuthToken token = sample_token(std::numeric_limits<std::uint64_t>::max());
  ASSERT_TRUE(store_->save_token(token));
  EXPECT_EQ(shared(access_token_account), "new-access");
  EXPECT_EQ(shared(expires_at_account), "18446744073709551615");
  // The new token has no value for this entry, so it must be removed; overwriting the five token
  // entries alone would leave the old one beside them.
  EXPECT_FALSE(shared(user_created_at_account));
  EXPECT_FALSE(legacy());
  EXPECT_FALSE(fs::exists(token_file_));
  EXPECT_FALSE(fs::exists(fallback_));  // it held only auth keys and the marker
}

// The file outlives the clearing when another owner's key is in it, and that key keeps its value.
TEST_F(TokenSaving, ASharedSaveKeepsForeignFallbackKeys) {
  put_fallback(sample_token(1), {{"theirs", "x"}});
  ASSERT_TRUE(store_->save_token(sample_token()));
  EXPECT_EQ(fallback(), (Strings{{"theirs", "x"}}));
}

// The first two writes succeed and the third is refused. The rollback then runs backwards: the
// refresh token had no earlier value and is removed, the access token gets "old-access" back.
// After the legacy item is set, all shared entries are removed, so that the old token cannot be
// found before the new one.
TEST_F(TokenSaving, ASharedFailureOnTheThirdAccountRollsBackAndUsesTheLegacyItem) {
  put_shared(access_token_account, "old-access");
  put_token_file(to_pretty_json(sample_token(1)).expose());
  // Only the third write fails; the rollback's own write is the fourth and has to succeed.
  keychain_->fail_write_number = 3;
  mw::test::LogCapture log;
  ASSERT_TRUE(store_->save_token(sample_token(9)));
  // A refused write leaves no entry in the journal, which is why no third "set" stands before the
  // rollback.
  EXPECT_EQ(keychain_->journal,
            (Journal{"set supabase_access_token", "set supabase_refresh_token", "remove supabase_refresh_token",
                     "set supabase_access_token", "set default", "remove supabase_access_token",
                     "remove supabase_refresh_token", "remove supabase_user_id", "remove supabase_user_email",
                     "remove supabase_expires_at", "remove supabase_user_created_at"}));
  EXPECT_EQ(legacy(), to_compact_json(sample_token(9)).expose());
  EXPECT_TRUE(shared_is_empty());
  EXPECT_FALSE(fs::exists(token_file_));
  // The stale shared entries could be removed, so there is no rival token left and the marker is
  // not needed.
  EXPECT_EQ(fallback(), snapshot_of(sample_token(9)));  // no marker
  EXPECT_TRUE(has_line_starting(log.lines(), "warning Shared keychain save failed: Token storage error: Failed to "
                                             "write to keychain: write refused, falling back to legacy ping keychain"));
  EXPECT_TRUE(has_line(log.lines(), "info Token saved to legacy ping keychain"));
}

// With removals refused as well, the old token of u-old stays in the shared keychain. The marker
// naming u-1 is what keeps later loads from preferring that stale token over the snapshot.
TEST_F(TokenSaving, AKeychainThatRefusesEverythingLeavesTheFileTheSnapshotAndTheMarker) {
  put_shared(sample_token(1, "u-old"));
  fail_keychain_writes();
  fail_every_removal();
  mw::test::LogCapture log;
  ASSERT_TRUE(store_->save_token(sample_token(9)));
  EXPECT_EQ(mode_of(token_file_), 0600u);
  EXPECT_EQ(read_auth_token(mw::test::read_file(token_file_)), sample_token(9));
  EXPECT_EQ(fallback(), snapshot_of(sample_token(9), {{"__shared_fallback_prefer", "u-1"}}));
  const auto lines = log.lines();
  EXPECT_TRUE(has_line_starting(lines, "warning Legacy keychain save failed: "));
  EXPECT_TRUE(has_line_starting(lines, "warning Failed to clear stale shared keychain auth entries after fallback save"));
  EXPECT_TRUE(has_line(lines, "info Token saved to file (keychain unavailable)"));

  // The next load believes the marker over the stale keychain token.
  keychain_->fail_removal_of.clear();
  // The accounts differ, u-old against u-1, so without the marker the keychain would win.
  EXPECT_EQ(store_->load_token(), sample_token(9));

  // A later shared save removes the marker again.
  keychain_->fail_write_number = 0;
  // A write number of 0 refuses nothing, even though writes_stay_failing is still set.
  ASSERT_TRUE(store_->save_token(sample_token(10)));
  EXPECT_FALSE(fs::exists(fallback_));
  EXPECT_FALSE(fs::exists(token_file_));
}

TEST_F(TokenSaving, AFileSaveNarrowsTheDirectory) {
  // Set explicitly, so the starting mode does not depend on the umask under which SetUp made the
  // directory.
  fs::permissions(dir_, fs::perms(0755));
  fail_keychain_writes();
  ASSERT_TRUE(store_->save_token(sample_token()));
  EXPECT_EQ(mode_of(dir_), 0700u);
}

TEST_F(TokenSaving, ALinkedTokenFileFailsTheSaveAndChangesNothing) {
  const fs::path target = home_ / "target.json";
  mw::test::write_file(target, "theirs");
  fs::create_symlink(target, token_file_);
  fail_keychain_writes();
  const auto saved = store_->save_token(sample_token());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().display(), "Token storage error: Security error: token file is a symlink");
  EXPECT_EQ(mw::test::read_file(target), "theirs");
  // The refused token file stops the save before the snapshot is written, so a failed save leaves
  // no new token behind for a later load to find.
  EXPECT_FALSE(fs::exists(fallback_));
}

TEST_F(TokenSaving, ADanglingLinkIsReplacedByTheFile) {
  fs::create_symlink(home_ / "missing", token_file_);
  // Calls the file layer directly, because a save through the store would stop at the working
  // keychain.
  ASSERT_TRUE(store_->files().save_to_file(sample_token()));
  EXPECT_FALSE(fs::is_symlink(token_file_));
  // The rename replaces the link itself; writing through the link would have created this file
  // outside the directory.
  EXPECT_FALSE(fs::exists(home_ / "missing"));
  EXPECT_EQ(read_auth_token(mw::test::read_file(token_file_)), sample_token());
}

TEST_F(TokenSaving, AFailedRenameRemovesTheTemporaryFile) {
  // A directory at the token's path lets the temporary file be written and makes the final rename
  // fail, since a file cannot be renamed over a directory.
  fs::create_directories(token_file_ / "occupied");
  const auto saved = store_->files().save_to_file(sample_token());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), PingErrorKind::TokenStorage);
  EXPECT_EQ(mw::test::entry_names(dir_), (std::vector<std::string>{"ping-token.json"}));
}

// A write cut short by the file size limit fails before the rename; the
// temporary file it had created goes too.
TEST_F(TokenSaving, AFailedWriteRemovesTheTemporaryFile) {
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default; with the signal
  // ignored, the write returns an error instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Less than the token's JSON needs. Only the soft limit is lowered, so the process may raise it
  // again afterwards.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto saved = store_->files().save_to_file(sample_token());
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, old_handler);
  // Checked after the limit and the handler are restored, because a failing ASSERT returns at once
  // and would leave the rest of the test process limited to 16 bytes per file.
  ASSERT_FALSE(saved);
  EXPECT_TRUE(mw::test::entry_names(dir_).empty());
}

}  // namespace
}  // namespace mw::ping::test
