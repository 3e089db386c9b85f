// The private token file on a real file system.

#include "core/auth/file_token_storage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

// Only the access token varies between calls. The refresh token contains double quotes, so a round
// trip succeeds only if the file's writer and reader agree on escaping.
AuthTokens session(std::string access) {
  return AuthTokens{.access_token = SecretString(std::move(access)),
                    .refresh_token = SecretString("refresh-\"quoted\""),
                    .user_id = "u-1",
                    .email = "ann@example.com",
                    .expires_at = 42,
                    .user_created_at = "2024"};
}

// Uses `lstat`, so a symbolic link would be judged itself and not through its target. The mask
// drops the file type and keeps the nine permission bits, which makes the result comparable with
// 0600 or 0700.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 0777;
}

TEST(FileTokenStorage, PrivateFileInAPrivateDirectoryRoundTrips) {
  test::TempDir dir;
  FileTokenStorage store(dir / "config" / "auth-secrets.json");
  // The star opens the result, so what must be false is the optional inside: a file that does not
  // exist yet reads as "no session", not as an error.
  EXPECT_FALSE(*store.get_tokens());
  EXPECT_FALSE(*store.has_any_entry());
  ASSERT_TRUE(store.store_tokens(session("access-1")));
  // The test did not create `config`; the store did while saving, and must have given it
  // owner-only access.
  EXPECT_EQ(mode_of(dir / "config"), 0700u);
  EXPECT_EQ(mode_of(dir / "config" / "auth-secrets.json"), 0600u);
  EXPECT_EQ(*store.get_tokens(), session("access-1"));
  ASSERT_TRUE(store.clear_tokens());
  EXPECT_FALSE(*store.get_tokens());
  EXPECT_FALSE(std::filesystem::exists(dir / "config" / "auth-secrets.json"));
}

TEST(FileTokenStorage, RefusesALinkAndReportsDamageByOffsetOnly) {
  test::TempDir dir;
  std::ofstream(dir / "elsewhere") << "{}";
  std::filesystem::create_symlink(dir / "elsewhere", dir / "auth-secrets.json");
  FileTokenStorage linked(dir / "auth-secrets.json");
  EXPECT_FALSE(linked.get_tokens());
  EXPECT_FALSE(linked.store_tokens(session("a")));
  // Still the two bytes of "{}": the refused store did not write through the link.
  EXPECT_EQ(std::filesystem::file_size(dir / "elsewhere"), 2u);

  // The stray word after the token makes the JSON invalid just behind a secret. The error may say
  // at which byte reading stopped but may not quote the text around it.
  std::ofstream(dir / "broken.json") << R"({"supabase_access_token":"SECRET-C" oops})";
  FileTokenStorage broken(dir / "broken.json");
  const auto read = broken.get_tokens();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().display().find("SECRET-C"), std::string::npos);
  EXPECT_NE(read.error().display().find("byte"), std::string::npos);
}

}  // namespace
}  // namespace mw
