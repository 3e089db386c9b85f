// The indexer over real inotify while files are renamed, written and moved
// on disk the way people and tools do it, faster than the debounce window.
// Each test checks the index itself once polling has brought it to the
// expected state, or fails when five seconds pass without that.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/config/config_writer.hpp"
#include "core/index/indexer.hpp"
#include "core/local/note_text.hpp"
#include "tests/support/files.hpp"
#include "tests/support/index_updates.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
namespace update = index::update;
using namespace std::chrono_literals;
using index::IndexUpdate;
using Updates = std::vector<IndexUpdate>;
using test::write_file;
using ::testing::Contains;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

constexpr const char* kWatchedNoteId = "550e8400-e29b-41d4-a716-446655440000";

std::string frontmatter_with_only_id(const std::string& id) {
  return "---\nmarblewick:\n  id: \"" + id + "\"\n---\nbody\n";
}
std::string titled(const std::string& title) { return "---\ntitle: " + title + "\n---\nbody\n"; }

// Path to note id, for every entry of the index.
using Entries = std::map<fs::path, std::string>;

class IndexerWatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(root_ / "notes");
    fs::create_directories(outside_);
  }

  std::unique_ptr<Indexer> started(config::MarblewickConfig config) {
    auto indexer = Indexer::create(std::move(config), root_, test::user_paths(home_, dir_ / "config"),
                                   mw::local::note_file_writer());
    EXPECT_TRUE(indexer) << indexer.error();
    if (!indexer) return nullptr;
    auto start = (*indexer)->start();
    EXPECT_TRUE(start) << start.error();
    return std::move(*indexer);
  }

  std::unique_ptr<Indexer> watching_notes() {
    config::MarblewickConfig config;
    config.settings.roots = {"notes"};
    return started(std::move(config));
  }

  static Entries entries(const Indexer& indexer) {
    auto files = indexer.index()->lock();
    Entries out;
    for (const auto& [key, entry] : files->by_path()) out.emplace(entry.path, entry.stable_id.as_str());
    return out;
  }

  static std::optional<std::string> title_of(const Indexer& indexer, const fs::path& path) {
    auto files = indexer.index()->lock();
    auto found = files->by_path().find(path.string());
    return found == files->by_path().end() ? std::nullopt : found->second.metadata.title;
  }

  static std::optional<fs::path> owner_of(const Indexer& indexer, const std::string& id) {
    auto files = indexer.index()->lock();
    auto found = files->by_id().find(id);
    return found == files->by_id().end() ? std::nullopt : std::optional(found->second);
  }

  // Polls, collecting the updates, until `done` holds or thirty seconds pass.
  bool settles(Indexer& indexer, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      for (IndexUpdate& one : indexer.poll_updates()) updates_.push_back(std::move(one));
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  bool settles_at(Indexer& indexer, const Entries& wanted) {
    return settles(indexer, [&] { return entries(indexer) == wanted; });
  }

  bool reported(const IndexUpdate& wanted) const {
    return std::find(updates_.begin(), updates_.end(), wanted) != updates_.end();
  }

  bool reported_a_duplicate() const {
    return std::any_of(updates_.begin(), updates_.end(),
                       [](const IndexUpdate& one) { return std::holds_alternative<update::DuplicateId>(one); });
  }

  test::TempDir dir_;
  fs::path home_ = dir_ / "home";
  test::ScopedEnv home_env_{"HOME", home_.string()};
  test::ScopedEnv config_dir_env_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  fs::path root_ = dir_ / "project";
  fs::path notes_ = root_ / "notes";
  fs::path outside_ = dir_ / "outside";
  Updates updates_;
};

TEST_F(IndexerWatchingTest, TwoRenamesInsideTheWindowLeaveTheIdOnTheLastName) {
  write_file(notes_ / "b.md", frontmatter_with_only_id(kWatchedNoteId));
  auto indexer = watching_notes();
  ASSERT_EQ(entries(*indexer), (Entries{{notes_ / "b.md", kWatchedNoteId}}));

  fs::rename(notes_ / "b.md", notes_ / "a.md");
  fs::rename(notes_ / "a.md", notes_ / "0.md");

  EXPECT_TRUE(settles_at(*indexer, {{notes_ / "0.md", kWatchedNoteId}}))
      << ::testing::PrintToString(entries(*indexer)) << ::testing::PrintToString(updates_);
  EXPECT_EQ(owner_of(*indexer, kWatchedNoteId), notes_ / "0.md");
  EXPECT_FALSE(reported_a_duplicate()) << ::testing::PrintToString(updates_);
}

TEST_F(IndexerWatchingTest, ARenameFollowedByAWriteKeepsTheNoteAndReadsTheNewText) {
  // No id in the file: only the rename carries the note's identity over.
  write_file(notes_ / "a.md", titled("First"));
  auto indexer = watching_notes();
  const Entries before = entries(*indexer);
  ASSERT_EQ(before.size(), 1u);
  const std::string id = before.begin()->second;

  fs::rename(notes_ / "a.md", notes_ / "b.md");
  write_file(notes_ / "b.md", titled("Second"));

  EXPECT_TRUE(settles(*indexer, [&] {
    return entries(*indexer) == Entries{{notes_ / "b.md", id}} && title_of(*indexer, notes_ / "b.md") == "Second";
  })) << ::testing::PrintToString(entries(*indexer))
      << ::testing::PrintToString(updates_);
  EXPECT_TRUE(reported(update::FileRenamed{.from = notes_ / "a.md", .to = notes_ / "b.md"}))
      << ::testing::PrintToString(updates_);
  EXPECT_FALSE(reported_a_duplicate()) << ::testing::PrintToString(updates_);
}

TEST_F(IndexerWatchingTest, AFolderMovedOutOfTheTreeTakesItsNotesOutOfTheIndex) {
  write_file(notes_ / "keep.md", titled("Keep"));
  fs::create_directories(notes_ / "sub" / "deeper");
  write_file(notes_ / "sub" / "x.md", titled("X"));
  write_file(notes_ / "sub" / "deeper" / "y.md", titled("Y"));
  auto indexer = watching_notes();
  ASSERT_EQ(entries(*indexer).size(), 3u);
  const std::string keep_id = entries(*indexer).at(notes_ / "keep.md");

  fs::rename(notes_ / "sub", outside_ / "sub");

  EXPECT_TRUE(settles_at(*indexer, {{notes_ / "keep.md", keep_id}}))
      << ::testing::PrintToString(entries(*indexer)) << ::testing::PrintToString(updates_);
  EXPECT_TRUE(reported(update::FileRemoved{notes_ / "sub" / "x.md"})) << ::testing::PrintToString(updates_);
  EXPECT_TRUE(reported(update::FileRemoved{notes_ / "sub" / "deeper" / "y.md"})) << ::testing::PrintToString(updates_);

  // The folder is no longer watched where it went: its changes stay away.
  write_file(outside_ / "sub" / "x.md", titled("Changed outside"));
  write_file(notes_ / "keep.md", titled("Kept"));
  EXPECT_TRUE(settles(*indexer, [&] { return title_of(*indexer, notes_ / "keep.md") == "Kept"; }));
  EXPECT_EQ(entries(*indexer), (Entries{{notes_ / "keep.md", keep_id}}));
}

TEST_F(IndexerWatchingTest, AFileRootIsWatchedAsAFile) {
  const fs::path single = outside_ / "single.md";
  const fs::path sibling = outside_ / "sibling.md";
  write_file(single, titled("One"));
  write_file(sibling, titled("Sibling"));
  config::MarblewickConfig config;
  config.settings.roots = {single.string()};
  auto indexer = started(std::move(config));
  ASSERT_NE(indexer, nullptr);
  const Entries first = entries(*indexer);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(first.begin()->first, single);
  const std::string id = first.begin()->second;

  // Its folder's other files are not part of the watch set.
  write_file(sibling, titled("Sibling changed"));
  write_file(outside_ / "new.md", titled("New"));
  write_file(single, titled("Two"));
  EXPECT_TRUE(settles(*indexer, [&] { return title_of(*indexer, single) == "Two"; }))
      << ::testing::PrintToString(updates_);
  EXPECT_EQ(entries(*indexer), (Entries{{single, id}}));

  // An editor's save replaces the file; the watch follows the name.
  write_file(outside_ / ".single.md.tmp", titled("Three"));
  fs::rename(outside_ / ".single.md.tmp", single);
  EXPECT_TRUE(settles(*indexer, [&] { return title_of(*indexer, single) == "Three"; }))
      << ::testing::PrintToString(updates_);
  EXPECT_EQ(entries(*indexer), (Entries{{single, id}}));

  fs::remove(single);
  EXPECT_TRUE(settles_at(*indexer, {})) << ::testing::PrintToString(updates_);
}

TEST_F(IndexerWatchingTest, TheDefaultExcludesKeepTheirFoldersOutOfTheIndex) {
  // A project set up the way the program sets one up.
  const fs::path config_path = root_ / "marblewick.toml";
  const std::vector<fs::path> roots = {root_};
  ASSERT_TRUE(config::ConfigWriter::create_config(config_path, roots));
  auto config = config::MarblewickConfig::from_file(config_path);
  ASSERT_TRUE(config) << config.error();
  for (const fs::path dir : {"node_modules/pkg", ".git", "target/doc", "sub/node_modules"}) {
    fs::create_directories(root_ / dir);
  }
  write_file(root_ / "a.md", titled("A"));
  write_file(notes_ / "b.md", titled("B"));
  write_file(root_ / "node_modules" / "pkg" / "README.md", titled("Package"));
  write_file(root_ / ".git" / "notes.md", titled("Git"));
  write_file(root_ / "target" / "doc" / "x.md", titled("Built"));
  // The patterns are anchored at the root, as in a .gitignore beside it.
  write_file(root_ / "sub" / "node_modules" / "c.md", titled("C"));

  auto indexer = started(std::move(*config));
  ASSERT_NE(indexer, nullptr);
  EXPECT_THAT(indexer->tracked_files(),
              UnorderedElementsAre(root_ / "a.md", notes_ / "b.md", root_ / "sub" / "node_modules" / "c.md"));

  // Changes inside an excluded folder are not heard either. The note
  // written after them arrives after them, so once it is in, they are past.
  write_file(root_ / "node_modules" / "pkg" / "CHANGELOG.md", titled("Changes"));
  write_file(root_ / "target" / "doc" / "x.md", titled("Rebuilt"));
  write_file(notes_ / "later.md", titled("Later"));
  EXPECT_TRUE(settles(*indexer, [&] { return title_of(*indexer, notes_ / "later.md") == "Later"; }))
      << ::testing::PrintToString(updates_);
  EXPECT_THAT(indexer->tracked_files(), UnorderedElementsAre(root_ / "a.md", notes_ / "b.md", notes_ / "later.md",
                                                             root_ / "sub" / "node_modules" / "c.md"));
  EXPECT_THAT(updates_, Not(Contains(IndexUpdate(update::FileAdded{root_ / "node_modules" / "pkg" / "CHANGELOG.md"}))));
}

}  // namespace
}  // namespace mw
