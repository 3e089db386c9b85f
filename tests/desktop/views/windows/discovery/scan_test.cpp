// Picking and scanning folders the tests build: which files are listed,
// what a record holds, what its preview shows, and the scan's cap, cancel
// and failure.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <latch>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/views/windows/discovery/discovery_scan.hpp"
#include "tests/support/files.hpp"
#include "tests/support/special_files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::discovery {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Runs the folder scan, the record maker, the preview reader and the manual pick against real
// files, links and a FIFO in a temporary directory. A scan takes a folder, the set of paths
// already listed and a cancel flag, and gives either a result or nothing when the folder itself
// cannot be walked. Paths from one result are fed into the next call, which is how a rescan leaves
// out what is already there. Previews are read separately from the scan. Results are mostly
// compared as sets of paths, so those tests say nothing about the order of a scan.
class DiscoveryScanTest : public ::testing::Test {
 protected:
  // Creates the parent folders too and replaces the text of a file that already exists, which the
  // preview cases rely on when they reuse one name.
  fs::path make(const fs::path& relative, std::string_view text = "# note\n") {
    const fs::path path = dir_ / relative;
    fs::create_directories(path.parent_path());
    write_file(path, text);
    return path;
  }
  // For folders that are expected to scan. A failure is recorded and turned into an empty result,
  // so the caller can go on without checking for a missing value.
  ScanResult scan(const fs::path& folder, const std::set<fs::path>& listed = {}) {
    const std::atomic<bool> cancel{false};
    auto result = scan_folder(folder, listed, cancel);
    EXPECT_TRUE(result) << "the folder could not be scanned: " << folder;
    return result ? std::move(*result) : ScanResult{};
  }
  static std::set<fs::path> paths_of(const std::vector<DiscoveredFile>& files) {
    std::set<fs::path> paths;
    for (const auto& file : files) paths.insert(file.path);
    return paths;
  }

  test::TempDir temp_;
  // Refers into temp_, so temp_ has to be declared first.
  const fs::path& dir_ = temp_.path();
};

TEST_F(DiscoveryScanTest, TheMarkdownTestIsTheExtensionInAnyCase) {
  // The standard library sees no extension in a file named just ".md", so path.extension() alone
  // would not accept that name. None of these files exist: the test goes by the name only.
  for (const char* name : {"a.md", "README.MD", "notes.Markdown", "d.MARKDOWN", "x.tar.md", ".md"}) {
    EXPECT_TRUE(is_markdown_path(dir_ / name)) << name;
  }
  // Only the last extension counts, so "notes.md.bak" is out, and the bare words "md" and
  // "markdown" have no dot before them.
  for (const char* name : {"notes.mdx", "notes.txt", "md", "README", "notes.md.bak", "notes.", "markdown"}) {
    EXPECT_FALSE(is_markdown_path(dir_ / name)) << name;
  }
}

TEST_F(DiscoveryScanTest, AScanListsTheVisibleMarkdownFilesAndNoIgnoreFileNarrowsIt) {
  const fs::path readme = make("README.MD");
  make(".notes/b.md");
  make(".hidden.md");
  const fs::path d = make("d.MARKDOWN");
  const fs::path deep = make("docs/guide/deep.md");
  make("plan.txt");
  fs::create_directories(dir_ / "folder.md");
  make("ignored/kept.md");
  // Neither the window's scan nor its help text applies these.
  make(".ignore", "d.MARKDOWN\nignored/\n");
  make(".gitignore", "*.md\n");
  // Makes the folder look like a repository, where a .gitignore would normally take effect. Its
  // "*.md" would hide deep.md and kept.md if it were obeyed.
  fs::create_directory(dir_ / ".git");

  const ScanResult result = scan(dir_);
  EXPECT_EQ(paths_of(result.files), (std::set<fs::path>{readme, d, deep, dir_ / "ignored/kept.md"}));
  EXPECT_FALSE(result.reached_cap);
  EXPECT_FALSE(result.cancelled);
  for (const DiscoveredFile& file : result.files) {
    SCOPED_TRACE(file.path);
    EXPECT_TRUE(file.is_selected);
    EXPECT_FALSE(file.is_symbolic_link);
    // The default text "# note\n" is six characters and a line break.
    EXPECT_EQ(file.size, 7);
    EXPECT_EQ(file.preview, "") << "a scan reads no previews";
    EXPECT_EQ(file.existing_tracking_method, std::nullopt);
  }
}

TEST_F(DiscoveryScanTest, ARecordTakesTheFilesOwnSizeAndModificationTime) {
  const fs::path path = make("sized.md", std::string(1234, 'x'));
  // The first entry is the access time, the second the modification time. 250,000,000 nanoseconds
  // are 250,000 microseconds, which gives the 1709634030250000 expected below.
  struct timespec times[2] = {{1709634030, 250000000}, {1709634030, 250000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const auto file = make_discovered_file(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, path);
  EXPECT_EQ(file->size, 1234);
  EXPECT_EQ(file->modified_date, models::Date(std::chrono::microseconds(1709634030250000)));
  EXPECT_EQ(make_discovered_file(dir_ / "missing.md"), std::nullopt);
  fs::create_directory(dir_ / "notes.md");
  EXPECT_EQ(make_discovered_file(dir_ / "notes.md"), std::nullopt) << "a folder is no file";
}

TEST_F(DiscoveryScanTest, ALinkIsListedGreyedAndNeverRead) {
  const fs::path target = make("elsewhere/target.txt", "secret text\n");
  const fs::path fifo = dir_ / "elsewhere/pipe";
  // Opening a FIFO to read normally blocks until something opens it to write. Code that followed
  // to-pipe.md would therefore hang, and the deadline below turns that into a failure.
  test::make_fifo(fifo);
  fs::create_symlink(target, dir_ / "x.md");
  fs::create_symlink(fifo, dir_ / "to-pipe.md");
  fs::create_symlink(dir_ / "elsewhere", dir_ / "linked-folder");
  make("elsewhere/inside.md");

  std::optional<ScanResult> result;
  // A starting text that no read gives, so the empty preview expected below must have come from
  // read_preview.
  std::string preview = "not read yet";
  std::string pipe_preview = "not read yet";
  ASSERT_TRUE(test::returns_before_deadline({fifo}, [&] {
    const std::atomic<bool> cancel{false};
    result = scan_folder(dir_, {}, cancel);
    preview = read_preview(dir_ / "x.md");
    pipe_preview = read_preview(dir_ / "to-pipe.md");
  })) << "something opened the link to the FIFO";
  ASSERT_TRUE(result);

  std::vector<DiscoveredFile> links;
  for (const auto& file : result->files) {
    if (file.is_symbolic_link) links.push_back(file);
  }
  EXPECT_EQ(paths_of(links), (std::set<fs::path>{dir_ / "x.md", dir_ / "to-pipe.md"}));
  // The same file can be reached as elsewhere/inside.md, so walking into the linked folder would
  // list it twice.
  EXPECT_FALSE(paths_of(result->files).contains(dir_ / "linked-folder/inside.md")) << "no link is walked into";
  for (const DiscoveredFile& link : links) {
    SCOPED_TRACE(link.path);
    EXPECT_FALSE(link.is_selected);
    EXPECT_FALSE(link.can_select());
    // The link's own size: the length of the path it holds.
    EXPECT_EQ(link.size, static_cast<std::int64_t>(fs::read_symlink(link.path).string().size()));
  }
  EXPECT_EQ(preview, "") << "a link's preview is never read through it";
  EXPECT_EQ(pipe_preview, "");

  // Picked by hand, the same.
  const std::vector<fs::path> picked = {dir_ / "x.md"};
  const auto picked_files = collect_picked_files(picked, {});
  ASSERT_EQ(picked_files.size(), 1U);
  EXPECT_TRUE(picked_files[0].is_symbolic_link);
  EXPECT_FALSE(picked_files[0].is_selected);
}

// A file reached through a link is never tracked, so the files of a folder
// chosen through one are listed by their real paths.
TEST_F(DiscoveryScanTest, AFolderChosenThroughALinkListsItsFilesByTheirRealPaths) {
  const fs::path inside = make("real/inside.md");
  fs::create_symlink(dir_ / "real", dir_ / "shortcut");
  const ScanResult result = scan(dir_ / "shortcut");
  // The canonical form also resolves any link in the path of the temporary directory itself, so
  // the comparison holds wherever that directory lies.
  EXPECT_EQ(paths_of(result.files), (std::set<fs::path>{fs::canonical(inside)}));
}

TEST_F(DiscoveryScanTest, RescansAndPicksAddNothingAlreadyListed) {
  const fs::path a = make("a.md");
  const fs::path b = make("sub/b.md");
  const ScanResult first = scan(dir_);
  ASSERT_EQ(paths_of(first.files), (std::set<fs::path>{a, b}));

  const ScanResult again = scan(dir_, paths_of(first.files));
  EXPECT_TRUE(again.files.empty());

  const fs::path c = make("sub/c.md");
  const ScanResult later = scan(dir_, paths_of(first.files));
  EXPECT_EQ(paths_of(later.files), (std::set<fs::path>{c}));

  const fs::path fresh = make("fresh.md");
  // Two reasons to drop a path at once: a is in the listed set, and the second fresh repeats a
  // path within the same pick. One record remains.
  const std::vector<fs::path> picked = {a, fresh, fresh};
  const auto added = collect_picked_files(picked, paths_of(first.files));
  ASSERT_EQ(added.size(), 1U);
  EXPECT_EQ(added[0].path, fresh);
}

TEST_F(DiscoveryScanTest, PickedFilesKeepTheirOrderAndOnlyMarkdownFilesAreKept) {
  const fs::path readme = make("README.MD");
  const fs::path notes = make("notes.markdown");
  const fs::path plan = make("plan.txt");
  fs::create_directory(dir_ / "folder.md");
  // Between the two files to be kept lie a wrong extension, a folder with a Markdown name and a
  // path that does not exist. Each is dropped without failing the pick.
  const std::vector<fs::path> picked = {readme, plan, dir_ / "folder.md", dir_ / "gone.md", notes};
  const auto files = collect_picked_files(picked, {});
  ASSERT_EQ(files.size(), 2U);
  EXPECT_EQ(files[0].path, readme);
  EXPECT_EQ(files[1].path, notes);
  EXPECT_NE(files[0].id, files[1].id);
}

TEST_F(DiscoveryScanTest, ThePreviewIsTheFirstFiftyLinesOfTheFirstBytesIfTheyAreUtf8) {
  std::string hundred_twenty;
  std::string fifty;
  for (int i = 1; i <= 120; ++i) {
    hundred_twenty += "line " + std::to_string(i) + "\n";
    if (i <= 50) fifty += (i > 1 ? "\n" : "") + ("line " + std::to_string(i));
  }
  // A two-byte "é" across byte 8,192: its first byte is the 8,192nd.
  const std::string split_at_limit = std::string(8191, 'a') + "\xC3\xA9 and more";
  // A three-byte "€" ending exactly at the limit stays whole.
  const std::string whole_at_limit = std::string(8189, 'b') + "\xE2\x82\xAC" + "after";
  struct Case {
    std::string name;
    std::string content;
    std::string preview;
  };
  // The separator case is written as two literals because a hex escape takes every hex digit that
  // follows: "\xA8c" would be read as one escape. The bytes before the "c" are the line separator
  // U+2028, which becomes a plain line break like the others.
  const std::vector<Case> cases = {
      {"plain", "# Title\n\nBody\n", "# Title\n\nBody\n"},
      {"Windows line endings", "# Title\r\n\r\nBody\r\nend", "# Title\n\nBody\nend"},
      {"old Mac line endings and separators",
       "a\rb\xE2\x80\xA8"
       "c",
       "a\nb\nc"},
      {"Latin-1", "caf\xE9 cr\xE8me\n", ""},
      {"120 lines", hundred_twenty, fifty},
      {"a character split at the limit", split_at_limit, std::string(8191, 'a')},
      {"a character ending at the limit", whole_at_limit, std::string(8189, 'b') + "\xE2\x82\xAC"},
      {"bad bytes before the cut", "caf\xE9" + std::string(9000, 'c'), ""},
      {"an incomplete character in a short file", "ab\xC3", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = make("preview.md", c.content);
    // An incomplete character is forgiven only where the byte limit cut it: 8,191 letters and half
    // an "é" give the 8,191 letters, while "ab" and the same half at the end of a short file give
    // nothing. Invalid bytes earlier on empty the whole preview rather than shorten it.
    EXPECT_EQ(read_preview(path), c.preview);
    const auto file = make_discovered_file(path);
    ASSERT_TRUE(file) << "listed whatever its preview";
    EXPECT_EQ(file->size, static_cast<std::int64_t>(c.content.size()));
  }
  EXPECT_EQ(read_preview(dir_ / "missing.md"), "");
}

TEST_F(DiscoveryScanTest, AScanStopsAtTheCapAndSaysSo) {
  // Spread over folders, as a real tree is.
  for (std::size_t i = 0; i <= scan_file_cap; ++i) {
    const fs::path folder = dir_ / ("part-" + std::to_string(i % 20));
    // For the first 20 files i % 20 is i, so each of them makes its own folder; file 20 goes into
    // part-0, which exists by then.
    if (i < 20) fs::create_directory(folder);
    write_file(folder / ("note-" + std::to_string(i) + ".md"), "x");
  }
  const ScanResult full = scan(dir_);
  EXPECT_EQ(full.files.size(), scan_file_cap);
  EXPECT_TRUE(full.reached_cap);
  EXPECT_FALSE(full.cancelled);
  EXPECT_EQ(scan_cap_notice(),
            "Only the first 10,000 Markdown files were listed. Scan a smaller folder to find the rest.");

  // With one listed, the rest fit under the cap.
  const ScanResult rest = scan(dir_, {dir_ / "part-0" / "note-0.md"});
  EXPECT_EQ(rest.files.size(), scan_file_cap);
  // 10,001 files less the listed one are exactly the cap. The flag means that something was left
  // out, so a result that just fits does not set it, and files already listed do not count towards
  // the cap.
  EXPECT_FALSE(rest.reached_cap);
}

TEST_F(DiscoveryScanTest, ACancelStopsTheScanAtOnce) {
  // Exactly the cap, so a scan that ran to its end would list every file. That makes a smaller
  // count below a sign of stopping early.
  for (std::size_t i = 0; i < scan_file_cap; ++i) {
    const fs::path folder = dir_ / ("part-" + std::to_string(i % 20));
    if (i < 20) fs::create_directory(folder);
    write_file(folder / ("note-" + std::to_string(i) + ".md"), "x");
  }
  const std::atomic<bool> raised{true};
  const auto before = scan_folder(dir_, {}, raised);
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->cancelled);
  EXPECT_TRUE(before->files.empty()) << "a scan cancelled before it starts lists nothing";

  std::atomic<bool> cancel{false};
  std::latch started(1);
  std::optional<ScanResult> during;
  std::thread worker([&] {
    // The latch shows that the worker is running before the flag is raised. The flag may be seen
    // before the first file or in the middle, and both satisfy the checks, but the scan must last
    // longer than it takes this thread to wake and set it.
    started.count_down();
    during = scan_folder(dir_, {}, cancel);
  });
  started.wait();
  cancel = true;
  // The worker writes to the result without a lock, so it may be read only after the join.
  worker.join();
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->cancelled);
  EXPECT_LT(during->files.size(), scan_file_cap);
}

TEST_F(DiscoveryScanTest, AFolderThatCannotBeWalkedFailsTheScan) {
  EXPECT_EQ(scan_failed_message, "Could not scan directory");
  const fs::path file = make("plain.md");
  const std::atomic<bool> cancel{false};
  // A regular file is refused even though it is Markdown, and so is an empty path. The answer is
  // no result at all, which differs from a result with no files.
  for (const fs::path& folder : {dir_ / "missing", file, fs::path()}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(scan_folder(folder, {}, cancel), std::nullopt);
  }
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");
  // The link exists but its target does not, so a folder chosen through a link fails like a
  // missing one.
  EXPECT_EQ(scan_folder(dir_ / "dangling", {}, cancel), std::nullopt);
}

TEST_F(DiscoveryScanTest, AnUnreadableFolderFailsTheScanButIsLeftOutBelowIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads folders regardless of their mode";
  const fs::path file = make("plain.md");
  const std::atomic<bool> cancel{false};
  const fs::path locked = dir_ / "locked";
  make("locked/inside.md");
  fs::permissions(locked, fs::perms::none);
  // The same folder is fatal as the start of a scan, yet merely skipped when it is met on the way
  // down from dir_.
  EXPECT_EQ(scan_folder(locked, {}, cancel), std::nullopt);
  // Below the folder, what cannot be read is left out.
  const ScanResult around = scan(dir_);
  EXPECT_EQ(paths_of(around.files), (std::set<fs::path>{file}));
  // Deleting inside.md needs write and search permission on its folder, so the mode is restored
  // before the temporary directory goes away.
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
}  // namespace mw::views::discovery
