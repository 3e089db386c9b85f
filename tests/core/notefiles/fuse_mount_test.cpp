// The note-file writer on a real FUSE file system (a folder mounted again
// with bindfs), which cannot exchange two names nor refuse to replace in a
// rename, as the clients of synced folders cannot: beside another program
// writing the note's file in each of the ways editors and scripts do, every
// line that must survive is in some file. A lease there sees no writer on
// the far side, so a replaced file may be left for the next start: one at
// most, holding a text the writer replaced. And on a real exFAT mount,
// which makes no hard links either.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/file_writer_loop.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::file_note {
namespace {

namespace fs = std::filesystem;
using security::UniqueFd;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

platform::Completed run(std::string program, std::vector<std::string> arguments) {
  platform::Command command{.program = std::move(program), .arguments = std::move(arguments)};
  command.timeout = std::chrono::seconds(30);
  auto completed = platform::SystemProcessRunner().run(command);
  return completed ? std::move(*completed) : platform::Completed{};
}

// A folder mounted again over FUSE for the test's life; `reason` says why
// not where it cannot be.
class FuseMount {
 public:
  FuseMount() {
    fs::create_directories(source_);
    fs::create_directories(mount_);
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "/dev/fuse cannot be opened here";
      return;
    }
    const auto mounted = run("bindfs", {source_.string(), mount_.string()});
    if (!mounted.success()) {
      reason_ = mounted.exit_code == 127 || mounted.standard_error.find("No such file") != std::string::npos
                    ? "bindfs is not installed (scripts/install-deps installs it)"
                    : "bindfs could not mount here: " + mounted.standard_error;
      return;
    }
    mounted_ = true;
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;
  ~FuseMount() {
    if (!mounted_) return;
    if (!run("fusermount", {"-u", mount_.string()}).success()) (void)run("umount", {mount_.string()});
  }

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& reason() const { return reason_; }
  [[nodiscard]] const fs::path& path() const { return mount_; }

 private:
  test::TempDir dir_;
  fs::path source_ = dir_ / "source";
  fs::path mount_ = dir_ / "mounted";
  bool mounted_ = false;
  std::string reason_;
};

class OnAFuseMount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mount_.mounted()) GTEST_SKIP() << mount_.reason();
  }

  FuseMount mount_;
  test::TempDir logs_;
};

TEST_F(OnAFuseMount, TheMountLacksWhatTheFallbacksStandIn) {
  const fs::path one = mount_.path() / "one";
  const fs::path two = mount_.path() / "two";
  test::write_file(one, "1");
  test::write_file(two, "2");
  EXPECT_NE(::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, two.c_str(), RENAME_EXCHANGE), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_NE(::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, (mount_.path() / "three").c_str(), RENAME_NOREPLACE), 0);
  EXPECT_EQ(errno, EINVAL);
}

// An exFAT image (as on USB sticks and SD cards) on a loop device, mounted
// with Debian's exfat-fuse for the test's life: no hard links (EPERM), no
// exchange, no no-replace renames, no unnamed files. `reason` says why not
// where it cannot be.
class ExfatMount {
 public:
  ExfatMount() {
    fs::create_directories(mount_);
    if (::geteuid() != 0) {
      reason_ = "an exFAT image is mounted through a loop device, which needs root";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      reason_ = "/dev/fuse cannot be opened here";
      return;
    }
    {
      std::ofstream(image_.string()).close();
      fs::resize_file(image_, 32 << 20);
    }
    const auto made = run("mkfs.exfat", {image_.string()});
    if (!made.success()) {
      reason_ = made.exit_code == 127 ? "mkfs.exfat is not installed (scripts/install-deps installs exfatprogs)"
                                      : "mkfs.exfat failed: " + made.standard_error;
      return;
    }
    const auto looped = run("losetup", {"--find", "--show", image_.string()});
    if (!looped.success()) {
      reason_ = "no loop device here: " + looped.standard_error;
      return;
    }
    loop_ = looped.standard_output.substr(0, looped.standard_output.find('\n'));
    const auto mounted = run("mount.exfat-fuse", {loop_, mount_.string()});
    if (!mounted.success()) {
      reason_ = mounted.exit_code == 127 ? "exfat-fuse is not installed (scripts/install-deps installs it)"
                                         : "exfat-fuse could not mount here: " + mounted.standard_error;
      return;
    }
    mounted_ = true;
  }
  ExfatMount(const ExfatMount&) = delete;
  ExfatMount& operator=(const ExfatMount&) = delete;
  ~ExfatMount() {
    if (mounted_ && !run("fusermount", {"-u", mount_.string()}).success()) (void)run("umount", {mount_.string()});
    if (!loop_.empty()) (void)run("losetup", {"-d", loop_});
  }

  [[nodiscard]] bool mounted() const { return mounted_; }
  [[nodiscard]] const std::string& reason() const { return reason_; }
  [[nodiscard]] const fs::path& path() const { return mount_; }

 private:
  test::TempDir dir_;
  fs::path image_ = dir_ / "stick.img";
  fs::path mount_ = dir_ / "stick";
  std::string loop_;
  bool mounted_ = false;
  std::string reason_;
};

class OnAnExfatMount : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mount_.mounted()) GTEST_SKIP() << mount_.reason();
  }

  ExfatMount mount_;
  test::TempDir logs_;
};

// Agent edits through the writer in folders below `mount` while another
// program writes the file: each line is in a file, or in a text the writer
// read and replaced (which a save keeps in the note's history).
void every_text_beside_another_program_is_kept(const fs::path& mount, const fs::path& logs, bool links) {
  int made = 0;
  for (const test::WayOfWriting& c : test::ways_of_writing()) {
    if (!links && c.way == test::Way::ThroughHardLink) continue;
    SCOPED_TRACE(c.name);
    const fs::path folder = mount / ("notes " + std::to_string(++made));
    fs::create_directories(folder);
    const fs::path note = folder / "Plan.md";
    test::write_file(note, "first\n");
    const fs::path link = folder / "Plan link.md";
    if (c.way == test::Way::ThroughHardLink) {
      ASSERT_EQ(::link(note.c_str(), link.c_str()), 0);
    }
    const fs::path log_folder = logs / std::to_string(made);
    fs::create_directories(log_folder);
    std::set<fs::path> answered;
    std::vector<std::string> replaced;
    int written = 0;
    {
      KeptAside kept;
      test::FileWriterLoop writer(c.way, note, link, log_folder);
      ASSERT_TRUE(writer.started());
      // Until some edits went in between the other program's writes, or a
      // bound (a rename loop can win every compare on a slow mount).
      for (int i = 0; written < 20 && i < 600; ++i) {
        auto seen = security::read_to_string_no_follow(note);
        auto put = replace_seen_file(note, "agent edit " + std::to_string(i) + "\n",
                                     seen ? std::optional<std::string>(*seen) : std::nullopt, {.kept = kept});
        ASSERT_TRUE(put) << put.error();
        if (put->written) {
          ++written;
          // What the write replaced, as a save's history keeps it.
          if (seen) replaced.push_back(*seen);
        }
        for (const fs::path& copy : put->kept_copies) answered.insert(copy);
      }
      writer.stop();
    }
    if (c.way != test::Way::ByRename) {
      EXPECT_GT(written, 0);
    }
    std::set<std::string> kept_lines;
    for (const std::string& text : replaced) {
      for (const std::string& line : lines_of(text)) kept_lines.insert(line);
    }
    int hidden = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::ostringstream text;
      text << in.rdbuf();
      if (name.starts_with('.')) {
        ++hidden;
        EXPECT_TRUE(std::find(replaced.begin(), replaced.end(), text.str()) != replaced.end())
            << "left hidden, holding a text the writer never replaced: " << entry.path();
        continue;
      }
      for (const std::string& line : lines_of(text.str())) kept_lines.insert(line);
    }
    EXPECT_LE(hidden, 1) << "more than one replaced file left for the next start";
    std::ifstream log(log_folder / "written-lines");
    std::ostringstream logged;
    logged << log.rdbuf();
    const std::vector<std::string> theirs = lines_of(logged.str());
    for (const fs::path& copy : answered) EXPECT_TRUE(fs::exists(copy)) << copy;
    if (c.way == test::Way::OpensForWriting) continue;
    ASSERT_FALSE(theirs.empty()) << "the other program wrote nothing";
    if (c.every_line) {
      for (const std::string& line : theirs) EXPECT_TRUE(kept_lines.contains(line)) << line << " is in no file";
    } else {
      EXPECT_TRUE(kept_lines.contains(theirs.back())) << theirs.back() << " is in no file";
    }
  }
}

TEST_F(OnAFuseMount, EveryTextBesideAnotherProgramIsKept) {
  every_text_beside_another_program_is_kept(mount_.path(), logs_.path(), true);
}

TEST_F(OnAnExfatMount, TheMountLacksLinksExchangeAndNoReplace) {
  const fs::path one = mount_.path() / "one";
  const fs::path two = mount_.path() / "two";
  test::write_file(one, "1");
  test::write_file(two, "2");
  EXPECT_NE(::link(one.c_str(), (mount_.path() / "three").c_str()), 0);
  EXPECT_EQ(errno, EPERM);
  EXPECT_NE(::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, two.c_str(), RENAME_EXCHANGE), 0);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_NE(::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, (mount_.path() / "three").c_str(), RENAME_NOREPLACE), 0);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(OnAnExfatMount, EveryTextBesideAnotherProgramIsKept) {
  every_text_beside_another_program_is_kept(mount_.path(), logs_.path(), false);
}

// Tracking a user's file writes the note's block into it: the user's text
// stays at its name, and a write the file's change refuses leaves every
// name as it was.
TEST_F(OnAnExfatMount, AUsersFileKeepsItsTextAndNameWhenTrackedOrRefused) {
  const fs::path todo = mount_.path() / "todo.md";
  test::write_file(todo, "buy milk\n");
  {
    KeptAside kept;
    auto tracked = replace_seen_file(todo, "---\nmarblewick:\n  id: one\n---\nbuy milk\n", std::string("buy milk\n"),
                                     {.kept = kept});
    ASSERT_TRUE(tracked) << tracked.error();
    EXPECT_TRUE(tracked->written);
    EXPECT_EQ(test::read_file(todo), "---\nmarblewick:\n  id: one\n---\nbuy milk\n");
    test::write_file(todo, "buy milk\nwalk dog\n");
    auto refused = replace_seen_file(todo, "an agent's edit\n", std::string("buy milk\n"), {.kept = kept});
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_FALSE(refused->written);
    EXPECT_TRUE(refused->kept_copies.empty());
  }
  EXPECT_EQ(test::read_file(todo), "buy milk\nwalk dog\n");
  EXPECT_EQ(test::all_entry_names(mount_.path()), std::vector<std::string>{"todo.md"});
}

// A program holds the note's file open and writes after the edit: its line
// is kept beside the note, on a file system whose writer cannot exchange.
TEST_F(OnAFuseMount, ALineWrittenAfterTheEditIntoTheHeldFileIsKept) {
  const fs::path note = mount_.path() / "Held.md";
  test::write_file(note, "first\n");
  const int held = ::open(note.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const fs::path copy = mount_.path() / "Held.conflict.md";
  {
    KeptAside kept;
    auto put = replace_seen_file(note, "agent edit\n", std::string("first\n"), {.kept = kept});
    ASSERT_TRUE(put) << put.error();
    EXPECT_TRUE(put->written);
    EXPECT_EQ(test::read_file(note), "agent edit\n");
    const std::string line = "the logger's line\n";
    ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(held);
    // Said by the keeper's own look, with no write after.
    std::vector<fs::path> copies;
    ASSERT_TRUE(test::eventually([&] {
      for (fs::path& made : kept.take_copies()) copies.push_back(std::move(made));
      return !copies.empty();
    }));
    EXPECT_EQ(copies, std::vector<fs::path>{copy});
  }
  EXPECT_EQ(test::read_file(copy), "first\nthe logger's line\n");
  EXPECT_EQ(test::all_entry_names(mount_.path()), (std::vector<std::string>{"Held.conflict.md", "Held.md"}));
}

}  // namespace
}  // namespace mw::file_note
