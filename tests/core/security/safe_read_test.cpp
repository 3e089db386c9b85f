#include "core/security/safe_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::security {
namespace {

using test::write_file;

namespace fs = std::filesystem;

class SafeFileReadTest : public ::testing::Test {
 protected:
  test::TempDir temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(SafeFileReadTest, ReturnsTheBytesUnchanged) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      {"empty", ""},
      {"crlf and trailing newline", "# Title\r\nline\r\n"},
      {"byte order mark and non-ascii",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9 \xF0\x9F\x93\x9D"},
      {"larger than one read", std::string(200 * 1024, 'x') + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "note.md";
    write_file(path, c.content);
    auto text = read_to_string_no_follow(path);
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.content);
  }
}

TEST_F(SafeFileReadTest, FinalSymlinkIsRefusedEvenWhenItsTargetIsReadable) {
  write_file(dir_ / "target.md", "secret");
  fs::create_symlink(dir_ / "target.md", dir_ / "link.md");
  fs::create_symlink(dir_ / "nowhere.md", dir_ / "dangling.md");
  for (const char* name : {"link.md", "dangling.md"}) {
    SCOPED_TRACE(name);
    auto text = read_to_string_no_follow(dir_ / name);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), ErrorKind::Security);
    EXPECT_EQ(*text.error().text(), "path is a symbolic link: " + (dir_ / name).string());
  }
}

TEST_F(SafeFileReadTest, LinkedParentDirectoryIsFollowed) {
  fs::create_directories(dir_ / "real");
  write_file(dir_ / "real" / "note.md", "through the alias");
  fs::create_directory_symlink(dir_ / "real", dir_ / "alias");
  auto text = read_to_string_no_follow(dir_ / "alias" / "note.md");
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "through the alias");
}

TEST_F(SafeFileReadTest, FailuresCarryTheirKindAndText) {
  fs::create_directories(dir_ / "folder");
  write_file(dir_ / "binary.md", "ok\xFFok");
  write_file(dir_ / "plain.md", "x");
  struct Case {
    fs::path path;
    ErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {dir_ / "missing.md", ErrorKind::NotFound, "file not found: " + (dir_ / "missing.md").string()},
      {dir_ / "folder", ErrorKind::FileRead,
       "failed to read " + (dir_ / "folder").string() + ": Is a directory (os error 21)"},
      {dir_ / "binary.md", ErrorKind::FileRead, "binary file (not valid UTF-8): " + (dir_ / "binary.md").string()},
      {dir_ / "plain.md" / "below", ErrorKind::FileRead,
       "failed to open " + (dir_ / "plain.md" / "below").string() + ": Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto text = read_to_string_no_follow(c.path);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), c.kind);
    EXPECT_EQ(*text.error().text(), c.text);
  }
}

TEST_F(SafeFileReadTest, UnreadableFileFailsToOpen) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files regardless of their mode";
  const fs::path path = dir_ / "locked.md";
  write_file(path, "x");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  auto text = read_to_string_no_follow(path);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), ErrorKind::FileRead);
  EXPECT_EQ(*text.error().text(), "failed to open " + path.string() + ": Permission denied (os error 13)");
}

TEST_F(SafeFileReadTest, UndecodablePathIsShownWithReplacementCharacters) {
  const fs::path path = dir_ / "caf\xE9.md";
  auto text = read_to_string_no_follow(path);
  ASSERT_FALSE(text);
  EXPECT_EQ(*text.error().text(), "file not found: " + dir_.string() + "/caf\xEF\xBF\xBD.md");
}

TEST_F(SafeFileReadTest, AnOpenDescriptorIsReadToItsEndWithinALimit) {
  const fs::path path = dir_ / "small.txt";
  write_file(path, "0123456789");
  const auto read_with = [&](std::optional<std::size_t> limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    auto text = read_descriptor_to_string(fd, path, limit);
    ::close(fd);
    return text;
  };
  EXPECT_EQ(*read_with(std::nullopt), "0123456789");
  EXPECT_EQ(*read_with(10), "0123456789");
  auto over = read_with(9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), ErrorKind::FileRead);
  EXPECT_EQ(*over.error().text(), "file exceeds 9 bytes: " + path.string());
}

}  // namespace
}  // namespace mw::security
