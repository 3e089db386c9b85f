// Rotation of the daemon's log over real files, with a file system that
// can be made to report a full disk.

#include "core/daemon/log_rotation.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;

// The machine's file system, whose renames report ENOSPC while `full`
// holds a count above zero (each failure takes one; -1: always).
class FullDisk final : public LogFileSystem {
 public:
  int full = 0;

  // Size, remove and truncate reach the real files even while `full` is set, so a rotation that
  // meets a full disk can still free room by deleting and can still empty the log.
  IoResult<std::uint64_t> size(const fs::path& path) override { return machine_log_files().size(path); }
  IoResult<> remove(const fs::path& path) override { return machine_log_files().remove(path); }
  IoResult<> rename(const fs::path& from, const fs::path& to) override {
    if (full != 0) {
      if (full > 0) --full;
      // The error carries ENOSPC with a text that says nothing of a full disk, so the code alone
      // has to lead the rotation to its full-disk path.
      return std::unexpected(IoError{std::error_code(ENOSPC, std::generic_category()), "write failed"});
    }
    return machine_log_files().rename(from, to);
  }
  IoResult<> truncate(const fs::path& path) override { return machine_log_files().truncate(path); }
};

class LogRotation : public ::testing::Test {
 protected:
  fs::path log() const { return temp_ / "daemon.log"; }
  // Built by hand rather than with rotated_path, so a mistake there cannot hide in the expected
  // names.
  fs::path generation(int n) const { return temp_ / ("daemon.log." + std::to_string(n)); }

  // The log of `size` bytes and the generations named, each holding its name.
  void lay_out(std::uintmax_t size, std::initializer_list<int> generations) const {
    // The temporary stream closes at the end of the statement, so the seven bytes are in the file
    // before it is resized.
    std::ofstream(log()) << "current";
    // Growing a file fills it with zero bytes: at the threshold the log is "current" followed by
    // zeros up to that size.
    fs::resize_file(log(), size);
    for (const int n : generations) std::ofstream(generation(n)) << "gen" << n;
  }

  // What each of the four files holds: its first bytes, or "-" when missing.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> out;
    for (const auto& path : {log(), generation(1), generation(2), generation(3)}) {
      std::string text = "-";
      // A file that cannot be opened keeps "-", while one that exists without bytes gives "",
      // which tells a moved log from an emptied one.
      if (std::ifstream in(path); in) {
        text.clear();
        // Reading stops at the first zero byte, so the padding added by lay_out is left out and
        // the log reads as "current".
        std::getline(in, text, '\0');
        if (text.size() > 7) text.resize(7);
      }
      out[path.filename().string()] = text;
    }
    return out;
  }

  test::TempDir temp_;
};

TEST_F(LogRotation, RotatedPaths) {
  EXPECT_EQ(rotated_path("/var/log/daemon.log", 2), fs::path("/var/log/daemon.log.2"));
  EXPECT_EQ(rotated_path("daemon.log", 1), fs::path("daemon.log.1"));
  // Neither "/" nor a path ending in ".." has a file name to put a number after, so there is no
  // rotated path.
  EXPECT_EQ(rotated_path("/", 1), std::nullopt);
  EXPECT_EQ(rotated_path("/var/log/..", 1), std::nullopt);
  // The byte 0xff cannot occur in UTF-8, so this name is not valid text and is refused.
  EXPECT_EQ(rotated_path("/var/log/\xff.log", 1), std::nullopt);
}

TEST_F(LogRotation, GenerationsShiftByOne) {
  struct Case {
    const char* name;
    std::uintmax_t size;
    std::initializer_list<int> generations;
    bool rotated;
    std::map<std::string, std::string> after;
  };
  // The threshold itself already rotates; one byte less does not. In a full set "gen3" is dropped
  // to make room for "gen2". With the gap, "gen1" moves to 2 and "gen3" goes as well, although
  // nothing takes its place.
  const Case cases[] = {
      {"below the threshold", log_rotation_threshold - 1, {1}, false,
       {{"daemon.log", "current"}, {"daemon.log.1", "gen1"}, {"daemon.log.2", "-"}, {"daemon.log.3", "-"}}},
      {"at the threshold", log_rotation_threshold, {1, 2}, true,
       {{"daemon.log", "-"}, {"daemon.log.1", "current"}, {"daemon.log.2", "gen1"}, {"daemon.log.3", "gen2"}}},
      {"a full set", log_rotation_threshold, {1, 2, 3}, true,
       {{"daemon.log", "-"}, {"daemon.log.1", "current"}, {"daemon.log.2", "gen1"}, {"daemon.log.3", "gen2"}}},
      {"a gap", log_rotation_threshold, {1, 3}, true,
       {{"daemon.log", "-"}, {"daemon.log.1", "current"}, {"daemon.log.2", "gen1"}, {"daemon.log.3", "-"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, and a generation left by the case before would be shifted
    // along with the new ones. Removing a missing file is no error.
    for (const auto& path : {log(), generation(1), generation(2), generation(3)}) fs::remove(path);
    lay_out(c.size, c.generations);
    auto rotated = rotate_if_needed(log(), machine_log_files());
    ASSERT_TRUE(rotated) << rotated.error();
    EXPECT_EQ(*rotated, c.rotated);
    EXPECT_EQ(contents(), c.after);
  }
}

TEST_F(LogRotation, ALinkInTheLogsPlaceIsSizedAsTheLinkAndNotRotated) {
  const fs::path big = temp_ / "elsewhere";
  std::ofstream(big) << "x";
  fs::resize_file(big, log_rotation_threshold + 1);
  fs::create_symlink(big, log());
  auto size = machine_log_files().size(log());
  ASSERT_TRUE(size);
  // The link's own size is the length of the path it holds, far below the threshold, although the
  // file it points to is one byte above it.
  EXPECT_LT(*size, log_rotation_threshold);
  auto rotated = rotate_if_needed(log(), machine_log_files());
  ASSERT_TRUE(rotated) << rotated.error();
  EXPECT_FALSE(*rotated);
  EXPECT_TRUE(fs::is_symlink(log()));
  EXPECT_EQ(fs::file_size(big), log_rotation_threshold + 1);
}

TEST_F(LogRotation, NoLogIsNothingToDo) {
  auto rotated = rotate_if_needed(log(), machine_log_files());
  ASSERT_TRUE(rotated) << rotated.error();
  EXPECT_FALSE(*rotated);
  // The directory must stay empty: a rotation without a log may not create one.
  EXPECT_TRUE(fs::is_empty(temp_.path()));
}

TEST_F(LogRotation, AFullDiskDropsTheOldGenerationsThenEmptiesTheLog) {
  FullDisk disk;
  lay_out(log_rotation_threshold, {1, 2, 3});
  // The first rename fails, the generations are deleted, and the next rename succeeds, so the log
  // ends up as generation 1 with 2 and 3 missing.
  disk.full = 1;  // room again once the old generations are gone
  ASSERT_TRUE(rotate_if_needed(log(), disk).value());
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{
                            {"daemon.log", "-"}, {"daemon.log.1", "current"}, {"daemon.log.2", "-"}, {"daemon.log.3", "-"}}));

  fs::remove(generation(1));
  lay_out(log_rotation_threshold, {1, 2, 3});
  // Now the rename after the deletion fails too, so the log is emptied in place. That still counts
  // as a rotation and returns true.
  disk.full = -1;
  ASSERT_TRUE(rotate_if_needed(log(), disk).value());
  EXPECT_EQ(contents(), (std::map<std::string, std::string>{
                            {"daemon.log", ""}, {"daemon.log.1", "-"}, {"daemon.log.2", "-"}, {"daemon.log.3", "-"}}));
  // A log of nothing but zero bytes would also read as "" in contents(), so the size is checked on
  // its own.
  EXPECT_EQ(fs::file_size(log()), 0u);
}

TEST_F(LogRotation, FailuresAreDaemonErrors) {
  EXPECT_EQ(rotate_if_needed(temp_.path(), machine_log_files()).error().display(),
            "daemon error: failed to read log file metadata: Is a directory (os error 21)");
  lay_out(log_rotation_threshold, {});
  // A directory where generation 1 would go cannot take the log.
  fs::create_directory(generation(1));
  // With a file inside, the directory cannot be cleared away by a plain remove either.
  std::ofstream(generation(1) / "keep") << "x";
  auto failed = rotate_if_needed(log(), machine_log_files());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().display().starts_with("daemon error: log rotation failed: ")) << failed.error();
  // The text is empty here, so the code decides, and it is recognised in the system category as
  // well as the generic one that FullDisk uses. Next, with no error code, the words decide, in any
  // case and inside a longer message.
  EXPECT_TRUE(is_disk_full({std::error_code(ENOSPC, std::system_category()), ""}));
  EXPECT_TRUE(is_disk_full({std::error_code(), "Disk Full on /var"}));
  EXPECT_FALSE(is_disk_full({std::error_code(EACCES, std::generic_category()), "Permission denied"}));
}

}  // namespace
}  // namespace mw::daemon
