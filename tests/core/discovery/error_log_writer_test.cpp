// What discovery met goes to the error log the bug report and the desktop
// read, and the log keeps only its newest entries.

#include "core/discovery/error_log_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/daemon/bug_report.hpp"
#include "core/daemon/error_log.hpp"
#include "core/discovery/file_discovery.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::discovery {
namespace {

namespace fs = std::filesystem;

// Runs discovery, or the log writer directly, against a temporary home and reads the log back
// through the daemon's own reader, so writer and reader are tested on the same file and format.
class DiscoveryErrorLog : public ::testing::Test {
 protected:
  // One run over `root_` with files up to 64 bytes.
  void discover() {
    DiscoveryConfig config = DiscoveryConfig::for_path(root_, paths_);
    // Low enough for a file of 100 bytes to be too large, while "fine\n" with its 5 passes.
    config.max_file_size = 64;
    auto discovery = FileDiscovery::create(std::move(config));
    ASSERT_TRUE(discovery) << discovery.error();
    (void)discovery->discover_all();
  }

  // The default count lies above the log's limit, so no entry is hidden by the reader. Without a
  // path the check fails and an empty list is returned.
  std::vector<daemon::ErrorLogEntry> logged(std::size_t count = 1000) {
    const auto path = daemon::error_log_path(paths_);
    EXPECT_TRUE(path);
    return path ? daemon::FileErrorCapture(*path).get_recent(count) : std::vector<daemon::ErrorLogEntry>{};
  }

  void SetUp() override { fs::create_directories(dir_ / "home"); }

  // Must stay the first member: the two below are initialised from it.
  test::TempDir dir_;
  fs::path root_ = dir_ / "notes";
  platform::UserPaths paths_ = test::user_paths(dir_ / "home", dir_ / "config");
};

TEST_F(DiscoveryErrorLog, ABugReportAttachesTheLinkAndTheOversizeFileDiscoveryMet) {
  fs::create_directories(root_);
  test::write_file(root_ / "fine.md", "fine\n");
  test::write_file(root_ / "large.md", std::string(100, 'x'));
  // Lies beside the root and not in it, so the link made next leads out of the searched folder.
  test::write_file(dir_ / "outside.md", "outside\n");
  fs::create_symlink(dir_ / "outside.md", root_ / "link.md");
  discover();

  const auto entries = logged();
  ASSERT_EQ(entries.size(), 2u);
  std::vector<std::string> types;
  for (const daemon::ErrorLogEntry& entry : entries) {
    types.push_back(entry.error_type);
    EXPECT_FALSE(entry.timestamp.empty());
    EXPECT_FALSE(entry.message.empty());
  }
  // Sorted because the order in which discovery meets the two files is not fixed.
  std::sort(types.begin(), types.end());
  EXPECT_EQ(types, (std::vector<std::string>{"file_too_large", "security_error"}));
  const std::string excerpt = daemon::bug_report::error_excerpt(logged(daemon::bug_report::kRecentErrors));
  EXPECT_NE(excerpt.find((root_ / "link.md").string()), std::string::npos) << excerpt;
  EXPECT_NE(excerpt.find((root_ / "large.md").string()), std::string::npos) << excerpt;

  // A run that meets nothing adds nothing.
  fs::remove(root_ / "link.md");
  fs::remove(root_ / "large.md");
  discover();
  EXPECT_EQ(logged().size(), 2u);
}

TEST_F(DiscoveryErrorLog, TheLogKeepsItsNewestEntries) {
  const auto run = [&](int first, int count) {
    std::vector<LoggedProblem> problems;
    for (int at = first; at < first + count; ++at) {
      problems.push_back({.error_type = "file_error", .message = "problem " + std::to_string(at)});
    }
    append_to_error_log(paths_, problems);
  };
  // A line an ended process left without its end.
  fs::create_directories(dir_ / "home" / ".marblewick");
  // The text has no newline at its end. The 150 entries counted below show that it is not taken
  // for an entry and does not swallow the first one written after it.
  test::write_file(dir_ / "home" / ".marblewick" / "errors.log", "not a line of the log");
  run(0, 150);
  auto entries = logged();
  ASSERT_EQ(entries.size(), 150u);
  EXPECT_EQ(entries.front().message, "problem 0");
  // 250 entries written with room for 200 leave numbers 50 to 249.
  run(150, 100);
  entries = logged();
  ASSERT_EQ(entries.size(), max_error_log_entries);
  EXPECT_EQ(entries.front().message, "problem 50");
  EXPECT_EQ(entries.back().message, "problem 249");
  // A single batch larger than the limit is cut as well: of the 750 written so far, numbers 550 to
  // 749 remain.
  run(250, 500);
  entries = logged();
  ASSERT_EQ(entries.size(), max_error_log_entries);
  EXPECT_EQ(entries.front().message, "problem 550");
  EXPECT_EQ(entries.back().message, "problem 749");
  // Nothing is written without a home.
  append_to_error_log(platform::UserPaths{}, {{.error_type = "file_error", .message = "nowhere"}});
  // Empty paths give no place for a log; the entry is dropped and the existing log stays as it
  // was.
  EXPECT_EQ(logged().back().message, "problem 749");
}

}  // namespace
}  // namespace mw::discovery
