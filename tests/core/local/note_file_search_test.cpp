// What a handle remembers of the notebook's folders (a note looked for by
// its id, a notes folder that is not there) holds only while the folders
// stay as they were: whatever the user moves or makes is seen on the next
// request.

#include "core/local/store/note_file_search.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/local/store/created_note.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/security/validation.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RememberedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Well past every folder's times, so that what is remembered is
    // trusted at once, never looked at again for being too recent.
    clock_.advance(std::chrono::system_clock::now() + 1h - clock_.wall_now());
    open();
  }

  void open() {
    db_.reset();
    auto opened = Db::single_file((data_dir() / "data.redb").string(),
                                  {.paths = test::user_paths(dir_ / "home", dir_ / "config"), .clock = &clock_});
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
  }

  fs::path data_dir() const { return dir_ / "data"; }
  fs::path notes() const { return data_dir() / "notes"; }

  std::pair<Uuid, fs::path> create(const std::string& name) {
    auto created = create_note_with_file(*db_, db_->root_id(), name, "# " + name + "\n");
    EXPECT_TRUE(created && created->path) << (created ? "no file" : created.error().display());
    return {*security::validate_uuid(created->note.id), *created->path};
  }

  std::vector<std::string> found(const Uuid& id) { return find_note_files_by_id(*db_, id, ""); }

  static void move(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
  }

  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  test::ManualClock clock_;
  std::unique_ptr<Db> db_;
};

TEST_F(RememberedFolders, AMissRememberedNeverHidesAMove) {
  const auto [id, file] = create("wandering");
  create("staying");
  fs::create_directories(notes() / "there");
  const fs::path away = dir_ / "away.md";
  move(file, away);
  EXPECT_EQ(found(id), std::vector<std::string>{});
  EXPECT_EQ(found(id), std::vector<std::string>{});

  fs::path at = away;
  for (const fs::path& to : {notes() / "there" / "a.md", notes() / "made" / "for it" / "b.md",
                            notes() / "made" / "for it" / "renamed.md", notes() / "top.md"}) {
    SCOPED_TRACE(to);
    move(at, to);
    at = to;
    EXPECT_EQ(found(id), std::vector<std::string>{to.string()});
    EXPECT_EQ(found(id), std::vector<std::string>{to.string()});
  }

  // Written over in place, no folder changed: the file no longer carries
  // the id, and nothing else does.
  std::ofstream(at, std::ios::trunc) << "# Someone else's text\n";
  EXPECT_EQ(found(id), std::vector<std::string>{});
}

// Times too recent to tell a later change from are trusted for nothing: a
// file that took the id in place, in a folder that did not change, is seen
// at the next look, and a file whose folder changed around it while it
// stayed as it was still answers for its id.
TEST_F(RememberedFolders, WhatChangedTooRecentlyToTellIsReadAgain) {
  const auto [id, file] = create("wandering");
  const auto [other, staying] = create("staying");
  move(file, dir_ / "away.md");
  // The clock at the files' own times: nothing is settled.
  clock_.advance(std::chrono::system_clock::now() - clock_.wall_now());
  EXPECT_EQ(found(id), std::vector<std::string>{});

  const std::string text = test::read_file(dir_ / "away.md");
  {
    std::ofstream in_place(staying, std::ios::trunc);
    in_place << text;
  }
  EXPECT_EQ(found(id), std::vector<std::string>{staying.string()});
  EXPECT_EQ(found(other), std::vector<std::string>{});

  // Settled again; a new file beside it changes the folder, not the file.
  clock_.advance(1h);
  std::ofstream(notes() / "beside.md") << "# Beside\n";
  EXPECT_EQ(found(id), std::vector<std::string>{staying.string()});
  EXPECT_EQ(found(id), std::vector<std::string>{staying.string()});
}

// A notes folder that is not there is remembered so, until it appears; a
// link made in its place that leads where a note's file lies is refused as
// it is for every read.
TEST_F(RememberedFolders, AnAbsentNotesFolderIsSeenOnceItAppears) {
  const auto [id, file] = create("outside");
  const fs::path docs = dir_ / "docs";
  move(file, docs / "outside.md");
  auto device = security::validate_uuid(*db_->current_device_id());
  ASSERT_TRUE(device);
  ASSERT_TRUE(set_note_path(*db_, *device, id, (docs / "outside.md").string()));
  // Opened again without a notes folder.
  fs::remove_all(notes());
  open();

  for (int read = 0; read < 2; ++read) {
    auto text = fetch_note_and_content(*db_, id);
    ASSERT_TRUE(text) << text.error();
    EXPECT_TRUE(text->content.ends_with("# outside\n")) << text->content;
  }
  fs::create_directory_symlink(docs, notes());
  auto refused = fetch_note_and_content(*db_, id);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().display().contains("the notes folder is a symbolic link")) << refused.error();

  fs::remove(notes());
  fs::create_directories(notes());
  auto again = fetch_note_and_content(*db_, id);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->content.ends_with("# outside\n")) << again->content;
}

}  // namespace
}  // namespace mw::local
