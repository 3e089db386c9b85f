// Mirror operations through the back-end interface of the local database.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/store/mirrors.hpp"
#include "tests/core/local/mirror_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::read_file_no_follow;

using test_support::kAbsent;

// Gives each test a fresh single-file database and a source note under one temporary folder.
// Members are built in the order they are declared, so dir_ must stay first: the two environment
// overrides and source_ take their paths from it. In the opposite order, local_ is destroyed
// before dir_, so the database is closed while its folder still stands.
class LocalBackendMirrors : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Db::single_file((dir_ / "db" / "data.redb").string(),
                              {.paths = test::user_paths(dir_ / "home", dir_ / "config")});
    ASSERT_TRUE(db) << db.error();
    local_ = std::make_unique<LocalBackend>(std::move(*db));
    fs::create_directories(dir_ / "notes");
    fs::create_directories(dir_ / "out");
    // The front matter matters here: a synced copy is expected to hold the body without it.
    test::write_file(source_, "---\nmarblewick:\n  id: x\n---\n# Plan\n");
  }

  CoreBackend& backend() { return *local_; }

  std::string canonical(const fs::path& path) { return test_support::canonical_text(path); }

  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  std::unique_ptr<LocalBackend> local_;
  fs::path source_ = dir_ / "notes" / "plan.md";
};

// Takes one mirror through its whole life on one id, so the steps depend on their order: the syncs
// write to the path set by the update, and the removal deletes the file those syncs wrote.
TEST_F(LocalBackendMirrors, AMirrorLivesFromCreationToRemoval) {
  auto created =
      backend().create_mirror({.source_path = source_.string(), .target_path = (dir_ / "out" / "plan.md").string()});
  ASSERT_TRUE(created) << created.error();
  const std::string id = created->id;
  EXPECT_EQ(created->source_path, canonical(source_));

  auto fetched = backend().fetch_mirror({.mirror_id = id});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(*fetched, *created);
  auto listed = backend().fetch_mirrors({});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(*listed, std::vector<FileMirror>{*created});
  // The extra "." spells the same file differently, so the lookup has to normalise the path before
  // it compares it with the stored source.
  auto of_source = backend().fetch_source_mirrors({.source_path = (dir_ / "notes" / "." / "plan.md").string()});
  ASSERT_TRUE(of_source) << of_source.error();
  EXPECT_EQ(*of_source, std::vector<FileMirror>{*created});
  auto status = backend().get_mirror_status_for_path({.path = source_.string()});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (MirrorPathStatus{MirrorPathStatus::IsSource{1}}));

  const fs::path moved = dir_ / "out" / "moved.md";
  // A field left as nullopt keeps its value. This call changes the target and must leave the
  // mirror enabled; the later one switches it off and must keep the target.
  auto updated = backend().update_mirror({.mirror_id = id, .enabled = std::nullopt, .target_path = moved.string()});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->target_path, canonical(moved));
  EXPECT_TRUE(updated->enabled);

  // Seven bytes is the length of "# Plan" with its newline: the front matter is neither copied nor
  // counted. The three sync calls differ in how they choose mirrors, and with one mirror each must
  // give this same result.
  const MirrorSyncResult copied{.mirror_id = id, .success = true, .error = {}, .bytes_written = 7};
  auto one = backend().sync_mirror({.mirror_id = id});
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(*one, copied);
  EXPECT_EQ(read_file_no_follow(moved), "# Plan\n");
  auto of_file = backend().sync_source_mirrors({.source_path = source_.string()});
  ASSERT_TRUE(of_file) << of_file.error();
  EXPECT_EQ(*of_file, std::vector<MirrorSyncResult>{copied});
  auto every = backend().sync_all_mirrors({});
  ASSERT_TRUE(every) << every.error();
  EXPECT_EQ(*every, std::vector<MirrorSyncResult>{copied});

  auto switched_off = backend().update_mirror({.mirror_id = id, .enabled = false, .target_path = std::nullopt});
  ASSERT_TRUE(switched_off) << switched_off.error();
  EXPECT_FALSE(switched_off->enabled);
  EXPECT_EQ(switched_off->target_path, canonical(moved));

  // delete_target takes the copy along with the row; the source has to survive.
  ASSERT_TRUE(backend().remove_mirror({.mirror_id = id, .delete_target = true}));
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_TRUE(fs::exists(source_));
  auto gone = backend().fetch_mirror({.mirror_id = id});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::MirrorNotFound);
}

TEST_F(LocalBackendMirrors, RefusalsComeBackAsTheStoreGivesThem) {
  // The refusal names the link itself and not the file behind it, so the link must be noticed
  // before the path is resolved.
  const fs::path link = dir_ / "notes" / "link.md";
  fs::create_symlink(source_, link);
  auto linked =
      backend().create_mirror({.source_path = link.string(), .target_path = (dir_ / "out" / "a.md").string()});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().display(), "security: path is a symbolic link: " + link.string());

  // kAbsent gets as far as the lookup and comes back as not found, whereas "nope" further down
  // fails as Validation because of its form.
  const std::string unknown = std::string("mirror not found: ") + kAbsent;
  auto fetched = backend().fetch_mirror({.mirror_id = kAbsent});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().display(), unknown);
  auto synced = backend().sync_mirror({.mirror_id = kAbsent});
  ASSERT_FALSE(synced);
  EXPECT_EQ(synced.error().display(), unknown);
  auto updated = backend().update_mirror({.mirror_id = kAbsent, .enabled = true, .target_path = std::nullopt});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().display(), unknown);
  auto removed = backend().remove_mirror({.mirror_id = "nope", .delete_target = false});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::Validation);

  // This was the target of the refused creation, so NotMirrored shows that the refusal left no row
  // behind. With no mirrors at all, syncing everything succeeds with an empty list.
  auto status = backend().get_mirror_status_for_path({.path = (dir_ / "out" / "a.md").string()});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(*status, (MirrorPathStatus{MirrorPathStatus::NotMirrored{}}));
  auto none = backend().sync_all_mirrors({});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace mw::local
