// The error log reader over real files.

#include "core/daemon/error_log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::daemon {
namespace {

// The stored form of entry(n): line(3) holds timestamp "t3" and message "m3". The two helpers must
// change together, since the tests compare what is read from one with the other.
std::string line(int n) {
  return R"({"timestamp":"t)" + std::to_string(n) + R"(","error_type":"sync","message":"m)" + std::to_string(n) +
         R"(","context":"c"})";
}
ErrorLogEntry entry(int n) { return {"t" + std::to_string(n), "sync", "m" + std::to_string(n), "c"}; }

class ErrorLog : public ::testing::Test {
 protected:
  // Writes the text as the log and reads it through a new FileErrorCapture, so calls within one
  // test don't affect each other.
  std::vector<ErrorLogEntry> recent(const std::string& text, std::size_t count) {
    test::write_file(temp_ / "errors.log", text);
    return FileErrorCapture(temp_ / "errors.log").get_recent(count);
  }
  test::TempDir temp_;
};

// The count picks from the end but the order stays oldest first: 3 of five gives 3, 4, 5. A count
// above the total gives them all, and 0 gives none.
TEST_F(ErrorLog, TheNewestEntriesComeInFileOrder) {
  std::string five;
  for (int n = 1; n <= 5; ++n) five += line(n) + "\n";
  EXPECT_EQ(recent(five, 3), (std::vector{entry(3), entry(4), entry(5)}));
  EXPECT_EQ(recent(five, 9).size(), 5u);
  EXPECT_TRUE(recent(five, 0).empty());
  // Line ends of CR LF and no final line feed read the same.
  EXPECT_EQ(recent(line(1) + "\r\n" + line(2), 9), (std::vector{entry(1), entry(2)}));
}

TEST_F(ErrorLog, LinesThatDoNotDecodeAreSkippedOneByOne) {
  // Skipped are blank lines, text that isn't JSON, a numeric timestamp, a missing message and text
  // after the closing brace. A null context is accepted, and so is an array holding the four
  // fields in order, even with blanks around it.
  const std::string text = "\n   \n" + line(1) + "\nnot json\n" +
                           R"({"timestamp":5,"error_type":"sync","message":"m"})" "\n" +
                           R"({"timestamp":"t","error_type":"x","message":"m","context":null})" "\n" +
                           R"(  ["t","y","m",null]  )" "\n" +
                           R"({"timestamp":"t","error_type":"x"})" "\n" + line(2) + " trailing\n";
  EXPECT_EQ(recent(text, 9), (std::vector<ErrorLogEntry>{
                                 entry(1), {"t", "x", "m", std::nullopt}, {"t", "y", "m", std::nullopt}}));
}

// Unlike a malformed line, one bad byte discards the whole file, valid lines included. In the
// second text the byte C3 begins a two-byte character that the quote cuts short.
TEST_F(ErrorLog, BytesThatAreNotUtf8AnywhereGiveNothing) {
  EXPECT_TRUE(recent(line(1) + "\n" + line(2) + "\n\xff\xfe\n", 9).empty());
  EXPECT_TRUE(recent(line(1) + "\n{\"timestamp\":\"\xc3\",\"error_type\":\"a\",\"message\":\"b\"}\n", 9).empty());
}

TEST_F(ErrorLog, NoFileGivesNothing) {
  EXPECT_TRUE(FileErrorCapture(temp_ / "missing.log").get_recent(20).empty());
  EXPECT_EQ(error_log_path(platform::UserPaths::at_home("/home/u")), std::filesystem::path("/home/u/.marblewick/errors.log"));
  // Paths without a home directory give no log path at all.
  EXPECT_FALSE(error_log_path({}));
}

// Clearing truncates the file rather than deleting it, and the same capture object can go on
// reading afterwards.
TEST_F(ErrorLog, ClearingEmptiesTheFileAndKeepsIt) {
  const auto path = temp_ / "errors.log";
  test::write_file(path, line(1) + "\n" + line(2) + "\n");
  FileErrorCapture capture(path);
  ASSERT_TRUE(capture.clear());
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_TRUE(capture.get_recent(9).empty());
}

// Having nothing to clear counts as success.
TEST_F(ErrorLog, ClearingNoFileCreatesNone) {
  ASSERT_TRUE(FileErrorCapture(temp_ / "missing.log").clear());
  EXPECT_FALSE(std::filesystem::exists(temp_ / "missing.log"));
}

// A link in the log's place is not written through: what it points at keeps
// its text.
TEST_F(ErrorLog, ClearingRefusesALinkInTheLogsPlace) {
  test::write_file(temp_ / "elsewhere", "kept\n");
  std::filesystem::create_symlink(temp_ / "elsewhere", temp_ / "errors.log");
  const auto cleared = FileErrorCapture(temp_ / "errors.log").clear();
  // The refusal is reported to the caller, not passed off as a cleared log.
  ASSERT_FALSE(cleared);
  EXPECT_EQ(test::read_file(temp_ / "elsewhere"), "kept\n");
}

}  // namespace
}  // namespace mw::daemon
