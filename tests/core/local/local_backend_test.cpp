/*
 * Drives a LocalBackend through the CoreBackend interface and checks both the answers and the
 * kinds of error. Each test opens its own database, in memory except for one file in a temporary
 * directory, so no rows carry over between tests. Results are tested before their value or error
 * is read, because either may be absent. The log test writes through the interface but reads its
 * rows back by SQL.
 */
#include "core/local/local_backend.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

// Uses EXPECT because the fatal ASSERT macros compile only in functions that return void.
LocalBackend open_memory() {
  auto db = Db::memory();
  EXPECT_TRUE(db) << db.error();
  return LocalBackend(std::move(*db));
}

TEST(LocalBackendFrame, CapabilitiesFollowTheStorage) {
  // Declared first and so destroyed last, after the back end whose database file lies inside it.
  test::TempDir dir;
  auto file_db = Db::single_file((dir / "data.redb").string());
  ASSERT_TRUE(file_db) << file_db.error();
  LocalBackend on_file(std::move(*file_db));
  LocalBackend in_memory = open_memory();

  const CoreBackend& file = on_file;
  const CoreBackend& memory = in_memory;
  EXPECT_TRUE(file.supports_version_history());
  EXPECT_FALSE(memory.supports_version_history());
  EXPECT_FALSE(file.sync_job());
  EXPECT_FALSE(memory.sync_job());
  EXPECT_TRUE(file.current_device_id());  // this machine registers on opening
  EXPECT_FALSE(memory.current_device_id());
  EXPECT_EQ(memory.root_id(), memory.root_id());
  EXPECT_FALSE(memory.supports_realtime());
  EXPECT_FALSE(memory.supports_cloud_encryption());
  // The cast yields the address of the same object, not a copy or a wrapper.
  EXPECT_EQ(memory.as<LocalBackend>(), &in_memory);
}

TEST(LocalBackendFrame, DefaultsAndCloudAnswers) {
  LocalBackend local = open_memory();
  CoreBackend& backend = local;
  // The encryption status is kept by the local rows (their own tests), so
  // only an id that is no UUID is refused; one without a note changes nothing.
  EXPECT_TRUE(
      backend.set_note_encryption_status({.note_id = "0190a5b2-0000-7000-8000-00000000beef", .is_encrypted = true}));
  EXPECT_EQ(backend.set_note_encryption_status({.note_id = "x", .is_encrypted = true}).error().kind(),
            ErrorKind::Validation);
  auto versions = backend.fetch_all_note_id_versions({});
  ASSERT_TRUE(versions);
  EXPECT_TRUE(versions->empty());
  // Turning realtime on succeeds even though supports_realtime() answers false for this storage,
  // whereas creating a team below is an error.
  EXPECT_TRUE(backend.enable_realtime({}));

  auto team = backend.create_team({.name = "t"});
  ASSERT_FALSE(team);
  EXPECT_EQ(team.error().kind(), ErrorKind::Todo);
}

TEST(LocalBackendFrame, LogStoresEmptyTextsAsGiven) {
  LocalBackend local = open_memory();
  CoreBackend& backend = local;
  ASSERT_TRUE(backend.log({.category = "", .message = ""}));
  ASSERT_TRUE(backend.log({.category = "sync", .message = "it's done"}));
  // Ordering by rowid gives the order of insertion, so row 0 is the empty entry and row 1 the one
  // with the apostrophe.
  auto rows = local.db().storage().execute_sql("SELECT category, message, created_at FROM Log ORDER BY rowid");
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->rows()->rows.size(), 2u);
  EXPECT_EQ(rows->rows()->rows[0][0].text, "");
  EXPECT_EQ(rows->rows()->rows[0][1].text, "");
  // The caller passes no time, so created_at is filled in on the way to the table.
  EXPECT_FALSE(rows->rows()->rows[0][2].text.empty());
  EXPECT_EQ(rows->rows()->rows[1][1].text, "it's done");
}

TEST(LocalBackendDirectories, ThroughTheInterface) {
  LocalBackend local = open_memory();
  CoreBackend& backend = local;
  const std::string root = backend.root_id();

  auto made = backend.add_directory({.parent_id = root, .name = "Work"});
  ASSERT_TRUE(made) << made.error();
  auto child = backend.add_directory({.parent_id = made->id, .name = "Child"});
  ASSERT_TRUE(child) << child.error();
  ASSERT_TRUE(backend.rename_directory({.directory_id = made->id, .name = "Jobs"}));
  ASSERT_TRUE(backend.reorder_directory({.directory_id = made->id, .sort_order = -4}));
  auto fetched = backend.fetch_directory({.directory_id = made->id});
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->name, "Jobs");
  EXPECT_EQ(fetched->sort_order, -4);

  // "Child" lies inside the directory being moved, so this move would close a loop and is refused.
  auto cycle = backend.move_directory({.directory_id = made->id, .parent_id = child->id});
  ASSERT_FALSE(cycle);
  EXPECT_EQ(cycle.error().kind(), ErrorKind::Validation);

  auto bad = backend.fetch_directory({.directory_id = "nope"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', "
            "got 'nope'");

  ASSERT_TRUE(backend.remove_directory({.directory_id = made->id}));
  auto top = backend.fetch_directories({.parent_id = root});
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->empty());
  // Only the parent was removed by name, yet its child is gone too. A well-formed id without a row
  // fails as RowConversion, while the malformed "nope" above fails as Validation.
  auto gone = backend.fetch_directory({.directory_id = child->id});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), ErrorKind::RowConversion);
}

}  // namespace
}  // namespace mw::local
