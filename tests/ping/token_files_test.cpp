// The shared fallback store and the legacy token file's deletion, on real
// files in a temporary home.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "ping/token_files.hpp"
#include "tests/ping/token_store_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::ping {
namespace {

namespace fs = std::filesystem;
using mw::test::entry_names;
using mw::test::read_file;
using mw::test::write_file;

// Tests TokenFiles on real files: the shared fallback store, a JSON map from string to string, and
// the legacy token file, which is only deleted here. A typical test writes raw text to the path,
// calls one operation and then looks at the parsed entries and at the bytes, mode, inode or
// directory listing on disk. The store's rules depend on each other: a write goes through a
// temporary file and a rename, and an empty map means that no file remains. The zeroing of the
// token file is also tested alone, over a socket pair that shows each separate write.
mode_t mode_of(const fs::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The umask belongs to the whole process, so a changed one would leak into later tests. The
// destructor puts the old one back even when an ASSERT leaves the loop body early.
class ScopedUmask {
 public:
  // The umask call sets the new mask and returns the old one, so a single call does both jobs.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

class TokenFilesTest : public test::TokenStoreTest {
 protected:
  const TokenFiles& files() const { return store_->files(); }

  // Elements of an initializer list are const, so each value is copied into its SecretString. A
  // repeated key keeps its last value.
  TokenEntries entries(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    TokenEntries out;
    for (const auto& [key, value] : pairs) out.insert_or_assign(key, SecretString(value));
    return out;
  }
  std::map<std::string, std::string> stored() const { return fallback(); }
};

TEST_F(TokenFilesTest, ConfigDirectoryIgnoresABlankSettingAndNeedsAHome) {
  EXPECT_EQ(*files().config_dir(), dir_);
  TokenFiles configured(platform::UserPaths{.home = home_.path(), .config_dir = home_ / "cfg"}, clock_);
  EXPECT_EQ(*configured.config_dir(), home_ / "cfg");
  // A setting made only of blanks counts as unset and falls back to the folder under the home.
  TokenFiles blank(platform::UserPaths{.home = home_.path(), .config_dir = fs::path(" \t ")}, clock_);
  EXPECT_EQ(*blank.config_dir(), dir_);
  TokenFiles homeless(platform::UserPaths{}, clock_);
  EXPECT_EQ(homeless.config_dir().error().display(), "Token storage error: No home directory");
  EXPECT_EQ(homeless.delete_file().error().display(), "Token storage error: No home directory");
}

TEST_F(TokenFilesTest, MissingAndBlankFilesAreEmptyAndBlankOnesStay) {
  EXPECT_TRUE(stored().empty());
  // Whitespace alone reads as an empty store. The file is left in place, whereas malformed content
  // is moved aside.
  write_file(fallback_, " \n\t ");
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(fs::exists(fallback_));
}

// A malformed file may hold a session a hand can mend: kept aside whole,
// an earlier one kept beside it left as it was.
TEST_F(TokenFilesTest, MalformedFilesAreKeptAsideWithAWarning) {
  // Five ways to be malformed: not an object, a number as value, a null value, text after the
  // object, and an object cut short.
  const std::string_view texts[] = {R"(["a"])", R"({"k":1})", R"({"k":null})", R"({"k":"v"} x)", "{"};
  for (std::size_t at = 0; at < std::size(texts); ++at) {
    const std::string_view text = texts[at];
    write_file(fallback_, text);
    mw::test::LogCapture log;
    EXPECT_TRUE(stored().empty()) << text;
    EXPECT_NE(log.text().find("warning Shared auth fallback store is malformed; ignoring contents error="),
              std::string::npos)
        << log.text();
    EXPECT_FALSE(fs::exists(fallback_)) << text;
    fs::path aside = fallback_;
    // The first file gets the plain suffix and later ones a number starting at 2: at = 1 gives
    // ".malformed-2", at = 4 gives ".malformed-5".
    aside += at == 0 ? std::string(".malformed") : ".malformed-" + std::to_string(at + 1);
    EXPECT_EQ(mw::test::read_file(aside), text);
    EXPECT_NE(log.text().find("Kept the malformed shared auth fallback store aside as " + aside.string()),
              std::string::npos)
        << log.text();
  }
  // After four more malformed files the first one still has its own text, so no later one was
  // renamed over it.
  EXPECT_EQ(mw::test::read_file(fs::path(fallback_) += ".malformed"), texts[0]);
}

TEST_F(TokenFilesTest, RepeatedKeysKeepTheLastValue) {
  // A repeated key is not malformed here: the last value wins and the file stays in use.
  write_file(fallback_, R"( {"a":"1","a":"2"} )");
  EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"a", "2"}}));
}

TEST_F(TokenFilesTest, InvalidUtf8FailsAndTheFileStays) {
  write_file(fallback_, "{\"a\":\"\xff\"}");
  // Bad encoding is an error to the caller. It is neither read as an empty store nor moved aside.
  const auto loaded = files().load_shared_fallback_store();
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind(), PingErrorKind::TokenStorage);
  EXPECT_TRUE(fs::exists(fallback_));
}

TEST_F(TokenFilesTest, ALinkIsRefusedByEveryOperationAndLeftAlone) {
  const fs::path target = home_ / "elsewhere.json";
  // The target holds a real auth entry, so loading through the link would return it and the
  // deletion at the end would remove it. The unchanged bytes show that no operation followed the
  // link.
  write_file(target, R"({"supabase_user_id":"u"})");
  fs::create_symlink(target, fallback_);
  const std::string refusal = "Token storage error: Security error: " + fallback_.string() + " is a symlink";
  EXPECT_EQ(files().load_shared_fallback_store().error().display(), refusal);
  EXPECT_EQ(files().write_shared_fallback_store(entries({{"a", "b"}})).error().display(), refusal);
  EXPECT_EQ(files().store_shared_fallback_token(test::sample_token()).error().display(), refusal);
  EXPECT_EQ(files().delete_shared_fallback_auth_entries().error().display(), refusal);
  EXPECT_TRUE(fs::is_symlink(fallback_));
  EXPECT_EQ(read_file(target), R"({"supabase_user_id":"u"})");
}

TEST_F(TokenFilesTest, AnEmptyMapDeletesTheFileOrCreatesNothing) {
  // With no file there yet, an empty map has nothing to delete and still succeeds, and no empty
  // file is made.
  ASSERT_TRUE(files().write_shared_fallback_store({}));
  EXPECT_FALSE(fs::exists(fallback_));
  write_file(fallback_, R"({"a":"b"})");
  ASSERT_TRUE(files().write_shared_fallback_store({}));
  EXPECT_FALSE(fs::exists(fallback_));
}

TEST_F(TokenFilesTest, WritesAreOwnerOnlyUnderAnyMaskAndLeaveNoTemporaryFile) {
  // A mask can only take permissions away. Under 0 a file created with default permissions would
  // be open to everyone, so 0600 on every pass shows that the mode is chosen explicitly.
  for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    ScopedUmask umask(mask);
    // Loosened again on each pass, so the 0700 below must come from the write and not from an
    // earlier one.
    fs::permissions(dir_, fs::perms(0755));
    ASSERT_TRUE(files().write_shared_fallback_store(entries({{"a", "b\"c"}})));
    EXPECT_EQ(mode_of(fallback_), 0600u);
    EXPECT_EQ(mode_of(dir_), 0700u);
    EXPECT_EQ(read_file(fallback_), R"({"a":"b\"c"})");
    EXPECT_EQ(entry_names(dir_), (std::vector<std::string>{"auth-secrets.json"}));
  }
}

TEST_F(TokenFilesTest, AMissingDirectoryIsCreated) {
  fs::remove_all(dir_);
  ASSERT_TRUE(files().store_shared_fallback_token(test::sample_token()));
  EXPECT_EQ(mode_of(dir_), 0700u);
  EXPECT_EQ(stored().at("supabase_user_id"), "u-1");
}

TEST_F(TokenFilesTest, StoringATokenKeepsTheMarkerAndForeignKeys) {
  // Three kinds of key: the preference marker and the foreign "theirs" survive a new token, while
  // the old creation date is dropped, because the new token brings none to replace it.
  write_file(fallback_, R"({"__shared_fallback_prefer":"u-1","theirs":"x","supabase_user_created_at":"2024"})");
  ASSERT_TRUE(files().store_shared_fallback_token(test::sample_token(0)));
  EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"__shared_fallback_prefer", "u-1"},
                                                          {"supabase_access_token", "new-access"},
                                                          {"supabase_expires_at", "0"},
                                                          {"supabase_refresh_token", "new-refresh"},
                                                          {"supabase_user_email", "ann@example.com"},
                                                          {"supabase_user_id", "u-1"},
                                                          {"theirs", "x"}}));
}

TEST_F(TokenFilesTest, RemovingAuthEntriesKeepsForeignKeysAndDeletesAnEmptiedFile) {
  ASSERT_TRUE(files().store_shared_fallback_token(test::sample_token()));
  // Adds the marker to the five token entries. The file can only disappear if the removal takes
  // the marker too, since one remaining key would keep it.
  files().set_shared_fallback_prefer_flag_best_effort("u-1");
  ASSERT_TRUE(files().delete_shared_fallback_auth_entries());
  EXPECT_FALSE(fs::exists(fallback_));

  write_file(fallback_, R"({"theirs":"x","supabase_user_id":"u"})");
  ASSERT_TRUE(files().delete_shared_fallback_auth_entries());
  EXPECT_EQ(read_file(fallback_), R"({"theirs":"x"})");
}

TEST_F(TokenFilesTest, NothingToRemoveWritesNothing) {
  // The odd spacing is deliberate: the store writes compact JSON, so any rewrite would change
  // these bytes.
  write_file(fallback_, R"( {"theirs": "x"} )");
  struct stat before{};
  ASSERT_EQ(::stat(fallback_.c_str(), &before), 0);
  ASSERT_TRUE(files().delete_shared_fallback_auth_entries());
  files().clear_shared_fallback_prefer_flag_best_effort();
  struct stat after{};
  ASSERT_EQ(::stat(fallback_.c_str(), &after), 0);
  // A write replaces the file by renaming a new one over it, which would give another inode. The
  // same number shows that no write took place, even one with equal content.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(read_file(fallback_), R"( {"theirs": "x"} )");
}

TEST_F(TokenFilesTest, TheMarkerIsSetAndCleared) {
  files().set_shared_fallback_prefer_flag_best_effort("u-9");
  EXPECT_EQ(stored(), (std::map<std::string, std::string>{{"__shared_fallback_prefer", "u-9"}}));
  // The marker was the only key, so clearing it leaves an empty map and the file is deleted.
  files().clear_shared_fallback_prefer_flag_best_effort();
  EXPECT_FALSE(fs::exists(fallback_));
}

TEST_F(TokenFilesTest, MarkerFailuresOnlyWarn) {
  // The link leads nowhere, but it is refused for being a link. The two marker calls return
  // nothing, so the log is the only place where their failure shows.
  fs::create_symlink(home_ / "nowhere", fallback_);
  mw::test::LogCapture log;
  files().set_shared_fallback_prefer_flag_best_effort("u-9");
  files().clear_shared_fallback_prefer_flag_best_effort();
  EXPECT_NE(log.text().find("warning Failed to set shared fallback preference marker error=Token storage error: "
                            "Security error: "),
            std::string::npos);
  EXPECT_NE(log.text().find("warning Failed to clear shared fallback preference marker error="), std::string::npos);
}

TEST_F(TokenFilesTest, DeletingNoTokenFileSucceedsSilently) {
  mw::test::LogCapture log;
  ASSERT_TRUE(files().delete_file());
  EXPECT_EQ(log.text(), "");
}

TEST_F(TokenFilesTest, TheTokenFileIsZeroedThenRemoved) {
  write_file(token_file_, std::string(20'000, 'x'));
  const fs::path second_name = home_ / "same-inode";
  // A second name for the same inode keeps the data reachable after the deletion, which makes the
  // zeroing visible. The length is still 20000, so the bytes were overwritten in place and not
  // truncated.
  fs::create_hard_link(token_file_, second_name);
  mw::test::LogCapture log;
  ASSERT_TRUE(files().delete_file());
  EXPECT_FALSE(fs::exists(token_file_));
  EXPECT_EQ(read_file(second_name), std::string(20'000, '\0'));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"debug Deleted token file: " + token_file_.string()}));
}

TEST_F(TokenFilesTest, AnEmptyTokenFileIsRemoved) {
  write_file(token_file_, "");
  ASSERT_TRUE(files().delete_file());
  EXPECT_FALSE(fs::exists(token_file_));
}

TEST_F(TokenFilesTest, ALinkIsRemovedAndItsTargetKeepsItsBytes) {
  const fs::path target = home_ / "target.json";
  write_file(target, "keep me");
  fs::create_symlink(target, token_file_);
  // Only the link goes. Zeroing through it would have wiped a file that merely happens to be its
  // target.
  ASSERT_TRUE(files().delete_file());
  EXPECT_FALSE(fs::is_symlink(token_file_));
  EXPECT_EQ(read_file(target), "keep me");
}

TEST_F(TokenFilesTest, ADanglingLinkCountsAsNoFileAndStays) {
  // The check for a file follows the link and finds nothing, so the deletion succeeds early and
  // the link stays, unlike a link whose target exists.
  fs::create_symlink(home_ / "missing", token_file_);
  ASSERT_TRUE(files().delete_file());
  EXPECT_TRUE(fs::is_symlink(token_file_));
}

TEST(OverwriteWithZeros, WritesChunksOfAtMost8192Bytes) {
  int ends[2];
  // A SOCK_SEQPACKET socket keeps message boundaries, so each write arrives as one separate recv
  // and its size can be checked. A regular file would show only the total.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  // One mebibyte is requested for each buffer, so that all the writes fit before this same thread
  // starts to read; otherwise the writer could block.
  int size = 1 << 20;
  ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  EXPECT_TRUE(overwrite_file_with_zeros(ends[0], 20'000));
  ::shutdown(ends[0], SHUT_WR);
  std::vector<ssize_t> chunks;
  std::vector<char> buffer(65536);
  // The sending side is already shut down, so recv returns 0 after the last chunk and ends the
  // loop. The buffer is larger than any expected chunk, so none is cut off.
  for (ssize_t got; (got = ::recv(ends[1], buffer.data(), buffer.size(), 0)) > 0;) {
    chunks.push_back(got);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.begin() + got, [](char c) { return c == 0; }));
  }
  // Two full chunks make 16384 bytes, which leaves 20000 - 16384 = 3616 for the last.
  EXPECT_EQ(chunks, (std::vector<ssize_t>{8192, 8192, 3616}));
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(OverwriteWithZeros, AFailedChunkWarnsOnceAndStops) {
  int ends[2];
  // The reading end is closed at once, so the first write fails. SIGPIPE is ignored because by
  // default it would end the test process before the error could be returned.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  ::close(ends[1]);
  ::signal(SIGPIPE, SIG_IGN);
  mw::test::LogCapture log;
  EXPECT_FALSE(overwrite_file_with_zeros(ends[0], 20'000));
  const auto lines = log.lines();
  // 20000 bytes would take three chunks; a single warning shows that the function stopped at the
  // first failure.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("warning Failed to overwrite token file chunk before deletion error=", 0), 0u);
  ::close(ends[0]);
}

}  // namespace
}  // namespace mw::ping

namespace mw::ping {
namespace {

TEST_F(TokenFilesTest, AFailedRenameRemovesTheTemporaryFile) {
  // Puts a directory with something in it where the store file belongs. A file cannot be renamed
  // over a directory, so the write fails at its last step, when the temporary file already exists.
  fs::create_directories(fallback_ / "occupied");
  const auto written = files().write_shared_fallback_store(entries({{"a", "b"}}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), PingErrorKind::TokenStorage);
  // The one name left is the blocking directory itself; the temporary file has been cleaned up.
  EXPECT_EQ(entry_names(dir_), (std::vector<std::string>{"auth-secrets.json"}));
}

}  // namespace
}  // namespace mw::ping
