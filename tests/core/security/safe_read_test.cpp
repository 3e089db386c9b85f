#include "core/security/safe_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "core/security/unique_fd.hpp"
#include "tests/support/special_files.hpp"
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
  const auto read_with = [&](std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    auto text = read_descriptor_to_string(fd, path, {.max_bytes = limit});
    ::close(fd);
    return text;
  };
  EXPECT_EQ(*read_with(max_read_bytes), "0123456789");
  EXPECT_EQ(*read_with(10), "0123456789");
  auto over = read_with(9);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind(), ErrorKind::FileRead);
  EXPECT_EQ(*over.error().text(), "file exceeds 9 bytes: " + path.string());
}

// Reading a FIFO would wait for a writer, a device could run without end:
// only a regular file is read, checked on the descriptor that is read.
TEST_F(SafeFileReadTest, WhatIsNoRegularFileIsRefusedWithoutBlocking) {
  const fs::path fifo = dir_ / "pipe.md";
  test::make_fifo(fifo);
  const fs::path socket = dir_ / "socket.md";
  const security::UniqueFd bound = test::bind_socket(socket);
  fs::create_symlink(fifo, dir_ / "to-pipe.md");
  struct Case {
    std::string name;
    std::function<Result<std::string>()> read;
    std::string text;
  };
  const Case cases[] = {
      {"fifo", [&] { return read_to_string_no_follow(fifo); }, "not a regular file: " + fifo.string()},
      {"fifo through a followed link",
       [&] { return read_file_at(AT_FDCWD, dir_ / "to-pipe.md", dir_ / "to-pipe.md", FinalLink::Follow); },
       "not a regular file: " + (dir_ / "to-pipe.md").string()},
      {"fifo in an open directory",
       [&] {
         const security::UniqueFd directory(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
         return read_file_at(directory.get(), "pipe.md", fifo, FinalLink::Refuse);
       },
       "not a regular file: " + fifo.string()},
      {"socket", [&] { return read_to_string_no_follow(socket); },
       "failed to open " + socket.string() + ": No such device or address (os error 6)"},
      {"device", [] { return read_to_string_no_follow("/dev/null"); }, "not a regular file: /dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Result<std::string>> read;
    ASSERT_TRUE(test::returns_before_deadline({fifo}, [&] { read = c.read(); }));
    ASSERT_FALSE(*read) << **read;
    EXPECT_EQ(read->error().kind(), ErrorKind::FileRead);
    EXPECT_EQ(*read->error().text(), c.text);
  }
}

TEST_F(SafeFileReadTest, AFileAboveTheBoundIsRefusedBeforeItIsRead) {
  const fs::path big = dir_ / "big.md";
  write_file(big, "");
  fs::resize_file(big, max_read_bytes + 1);  // sparse: nothing to read
  auto text = read_to_string_no_follow(big);
  ASSERT_FALSE(text);
  EXPECT_EQ(*text.error().text(), "file exceeds " + std::to_string(max_read_bytes) + " bytes: " + big.string());
  auto smaller = read_to_string_no_follow(big, {.max_bytes = 1000});
  ASSERT_FALSE(smaller);
  EXPECT_EQ(*smaller.error().text(), "file exceeds 1000 bytes: " + big.string());
}

TEST_F(SafeFileReadTest, AFollowedLinkAndBytesWhenTheCallerAsks) {
  write_file(dir_ / "latin1.txt", "caf\xE9");
  fs::create_symlink(dir_ / "latin1.txt", dir_ / "link.txt");
  auto bytes = read_file_at(AT_FDCWD, dir_ / "link.txt", dir_ / "link.txt", FinalLink::Follow, {.utf8 = false});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, "caf\xE9");
  auto text = read_file_at(AT_FDCWD, dir_ / "link.txt", dir_ / "link.txt", FinalLink::Follow);
  ASSERT_FALSE(text);
  EXPECT_EQ(*text.error().text(), "binary file (not valid UTF-8): " + (dir_ / "link.txt").string());
  auto refused = read_file_at(AT_FDCWD, dir_ / "link.txt", dir_ / "link.txt", FinalLink::Refuse, {.utf8 = false});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Security);
}

// The opening bytes of a file of any size, for previews: no size bound,
// no UTF-8 check (the cut may split a character), and the same refusals as
// a whole read.
TEST_F(SafeFileReadTest, APrefixReadTakesAtMostTheBoundOfAnyFile) {
  struct Case {
    std::string name;
    std::string content;
    std::size_t max_bytes;
    std::string prefix;
  };
  const std::string long_text = std::string(70 * 1024, 'a') + "tail";
  const Case cases[] = {
      {"shorter than the bound", "# Title\r\nline\r\n", 8192, "# Title\r\nline\r\n"},
      {"exactly the bound", "abcd", 4, "abcd"},
      {"cut at the bound", "abcdef", 4, "abcd"},
      {"empty file", "", 8192, ""},
      {"bound of zero", "abc", 0, ""},
      {"a character cut in two", "ab\xC3\xA9", 3, "ab\xC3"},
      {"not UTF-8", "caf\xE9", 8192, "caf\xE9"},
      {"over several reads", long_text, 70 * 1024 + 2, long_text.substr(0, 70 * 1024 + 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir_ / "note.md";
    write_file(path, c.content);
    auto prefix = read_prefix_no_follow(path, c.max_bytes);
    ASSERT_TRUE(prefix) << prefix.error();
    EXPECT_EQ(*prefix, c.prefix);
  }

  // Far above the whole-file bound, only the bytes asked for are read.
  const fs::path big = dir_ / "big.md";
  write_file(big, "");
  fs::resize_file(big, max_read_bytes + 1);
  auto opening = read_prefix_no_follow(big, 8192);
  ASSERT_TRUE(opening) << opening.error();
  EXPECT_EQ(*opening, std::string(8192, '\0'));
}

TEST_F(SafeFileReadTest, APrefixReadRefusesLinksAndWhatIsNoRegularFile) {
  write_file(dir_ / "target.md", "secret");
  fs::create_symlink(dir_ / "target.md", dir_ / "link.md");
  fs::create_directory(dir_ / "folder.md");
  const fs::path fifo = dir_ / "pipe.md";
  test::make_fifo(fifo);
  struct Case {
    std::string name;
    fs::path path;
    ErrorKind kind;
    std::string text;
  };
  const Case cases[] = {
      {"final link", dir_ / "link.md", ErrorKind::Security, "path is a symbolic link: " + (dir_ / "link.md").string()},
      {"missing", dir_ / "gone.md", ErrorKind::NotFound, "file not found: " + (dir_ / "gone.md").string()},
      {"folder", dir_ / "folder.md", ErrorKind::FileRead,
       "failed to read " + (dir_ / "folder.md").string() + ": Is a directory (os error 21)"},
      {"fifo", fifo, ErrorKind::FileRead, "not a regular file: " + fifo.string()},
      {"device", "/dev/zero", ErrorKind::FileRead, "not a regular file: /dev/zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Result<std::string>> read;
    ASSERT_TRUE(test::returns_before_deadline({fifo}, [&] { read = read_prefix_no_follow(c.path, 8192); }));
    ASSERT_FALSE(*read) << **read;
    EXPECT_EQ(read->error().kind(), c.kind);
    EXPECT_EQ(*read->error().text(), c.text);
  }
}

}  // namespace
}  // namespace mw::security
