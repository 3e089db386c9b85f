// Two devices of one user on one emulator, each a core object with a home of
// its own, driven only through the C entries: A connects and pushes a new
// note; B starts from a copy of A's notebook and sync bases, as a second
// machine set up from a backup would; both then edit the note, and the later
// push meets the earlier one's version as a conflict; A's deletion keeps B
// from bringing the note back.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiSyncResult;

// A consistent copy of a SQLite file another connection has open.
void copy_database(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_bind_text(statement, 1, to.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

class FfiCloudTwoDevices : public CloudBoundaryTest {
 protected:
  ~FfiCloudTwoDevices() override {
    MwCallStatus status{};
    if (b_ != nullptr) mw_core_free(b_, &status);
  }
  // B's client, like A's, keeps a connection the emulator waits for.
  void TearDown() override {
    CloudBoundaryTest::TearDown();
    if (b_ != nullptr) (void)finish_void(mw_core_disconnect_supabase(b()));
  }

  MwCore* b() {
    MwCallStatus status{};
    return mw_core_clone(b_, &status);
  }

  Finished connect(MwCore* on, const AuthTokens& tokens) { return connect_through_entry(on, tokens); }

  void expect_done(const Finished& finished) { EXPECT_EQ(finished.code, 0) << finished.error().display(); }

  FfiSyncResult push(MwCore* on, const std::string& id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(on, text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<FfiSyncResult>() : FfiSyncResult{};
  }
  void save(MwCore* on, const std::string& id, const std::string& content) {
    expect_done(finish_void(mw_core_update_note_content(on, text(id), text(content))));
  }
  std::string content(MwCore* on, const std::string& id) {
    const Finished read = finish_buffer(mw_core_get_note_content(on, text(id)));
    EXPECT_EQ(read.code, 0) << read.error().display();
    return read.bytes;
  }

  cloud::Row cloud_row(const std::string& id) {
    for (auto& row : emulator_.rows("notes")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  platform::UserPaths b_paths_ = user_paths(dir_ / "b-home", dir_ / "b-config");
  MwCore* b_ = nullptr;
};

TEST_F(FfiCloudTwoDevices, TheLaterOfTwoEditsConflictsAndADeletionIsNeverUndone) {
  LogCapture log;
  const fs::path a_data = dir_ / "home" / ".marblewick";
  const fs::path a_notes = dir_ / "home" / "notes";
  fs::create_directories(a_notes);
  expect_done(finish_void(mw_core_open_local_backend(core(), text(a_data.string()))));

  // A's session is past its expiry: connect refreshes it, and the store keeps
  // what the refresh gave, which the daemon restores its own session from.
  const AuthTokens given = session(-10);
  expect_done(connect(core(), given));
  auto store = DaemonTokenStorage::open(paths_);
  ASSERT_TRUE(store) << store.error().display();
  auto kept = store->get_tokens();
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->user_id, given.user_id);
  EXPECT_NE((*kept)->refresh_token.expose(), given.refresh_token.expose());

  const std::string root = [&] {
    const Finished found = finish_buffer(mw_core_get_root_directory(core()));
    EXPECT_EQ(found.code, 0) << found.error().display();
    return found.value<ffi::FfiDirectory>().id;
  }();
  const fs::path a_file = a_notes / "plan.md";
  const Finished made = finish_buffer(mw_core_create_note(core(), text(root), text("plan"), text(a_file.string())));
  ASSERT_EQ(made.code, 0) << made.error().display();
  const std::string id = made.value<ffi::FfiNote>().id;

  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
  ASSERT_NE(cloud_row(id), nullptr);
  EXPECT_EQ(cloud_row(id)["version_number"], 2);
  bool a_mapped = false;
  for (auto& mapping : emulator_.rows("device_note_mappings")) {
    a_mapped = a_mapped || (mapping["note_id"] == id && mapping["local_path"] == a_file.string());
  }
  EXPECT_TRUE(a_mapped) << "A's path for the note is in the cloud";

  // B: A's notebook and sync bases copied over, the note's file beside them,
  // then B registers itself as a device of its own and says where the file is.
  const fs::path b_data = dir_ / "b-home" / ".marblewick";
  const fs::path b_file = dir_ / "b-home" / "notes" / "plan.md";
  copy_database(a_data / "data.redb", b_data / "data.redb");
  copy_database(*paths_.config_dir / std::string(native::sync_state_file_name),
                *b_paths_.config_dir / std::string(native::sync_state_file_name));
  fs::create_directories(b_file.parent_path());
  fs::copy_file(a_file, b_file);
  b_ = ffi::abi::new_handle(ffi::MarblewickCore::make(b_paths_));
  expect_done(finish_void(mw_core_open_local_backend(b(), text(b_data.string()))));
  const Finished b_device = finish_buffer(mw_core_register_device(b(), text("Laptop B"), text("linux")));
  ASSERT_EQ(b_device.code, 0) << b_device.error().display();
  expect_done(finish_void(
      mw_core_set_note_path(b(), text(b_device.value<ffi::FfiDevice>().id), text(id), text(b_file.string()))));
  expect_done(connect(b(), session(3600)));

  // A edits and pushes first; B, which never took A's edit, pushes its own.
  save(core(), id, content(core(), id) + "A's line\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
  EXPECT_EQ(cloud_row(id)["version_number"], 3);
  save(b(), id, content(b(), id) + "B's line\n");
  const FfiSyncResult met = push(b(), id);
  const auto* conflict = std::get_if<FfiSyncResult::Conflict>(&met.value);
  ASSERT_NE(conflict, nullptr) << "B's push over A's version is a conflict";
  EXPECT_EQ(conflict->conflict.remote_version, 3);
  EXPECT_NE(conflict->conflict.remote_content.find("A's line"), std::string::npos);
  EXPECT_NE(conflict->conflict.local_content.find("B's line"), std::string::npos);
  EXPECT_EQ(cloud_row(id)["version_number"], 3) << "the cloud keeps A's version";
  EXPECT_EQ(read_file(b_file).find("A's line"), std::string::npos) << "each device writes its own file";
  EXPECT_NE(read_file(b_file).find("B's line"), std::string::npos);
  EXPECT_EQ(read_file(a_file).find("B's line"), std::string::npos);

  // A deletes the note; B's next push does not bring it back.
  const Finished deleted = finish_i8(mw_core_sync_note_deletion_to_cloud(core(), text(id)));
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 1);
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), id).value));
  EXPECT_FALSE(cloud_row(id)["deleted_at"].is_null());

  const std::string logged = log.text();
  for (const std::string& secret : {std::string(given.access_token.expose()), std::string(given.refresh_token.expose()),
                                    std::string((*kept)->access_token.expose()),
                                    std::string((*kept)->refresh_token.expose())}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << "a token reached the log";
  }
}

}  // namespace
}  // namespace mw::test
