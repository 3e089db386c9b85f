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
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
  // SQLite creates a missing database file but not its folder, so the target's folder has to be
  // there before the copy runs.
  fs::create_directories(to.parent_path());
  sqlite3* db = nullptr;
  // Opened read-only, so taking the copy cannot change the notebook the other connection is using.
  // The failed ASSERT in this helper returns from the helper alone; the calling test carries on.
  ASSERT_EQ(sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  // VACUUM INTO reads the source in one transaction and writes a new database, so committed pages
  // still in a write-ahead log are in the copy, which copying the main file alone could miss.
  // SQLite refuses a target that already exists and is not empty.
  ASSERT_EQ(sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // Bound as a parameter, the path needs no quoting; -1 reads it up to its terminating zero, and
  // SQLITE_TRANSIENT makes SQLite keep its own copy.
  sqlite3_bind_text(statement, 1, to.c_str(), -1, SQLITE_TRANSIENT);
  // The step does the whole copy. It is an EXPECT so that the statement and the connection are
  // still released when it fails.
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
  // The statement goes first: sqlite3_close refuses to close a connection that still has an
  // unfinalized statement.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

// A is the fixture's own core, reached through core(); B is a second core that a test makes
// itself, after it has prepared the files B is to start from. Helpers take a handle, so the same
// step runs on either device.
class FfiCloudTwoDevices : public CloudBoundaryTest {
 protected:
  // Runs after TearDown, which still clones from b_ to disconnect. A test that stopped before
  // making B leaves b_ null and there is nothing to free.
  ~FfiCloudTwoDevices() override {
    MwCallStatus status{};
    if (b_ != nullptr) mw_core_free(b_, &status);
  }
  // B's client, like A's, keeps a connection the emulator waits for.
  void TearDown() override {
    CloudBoundaryTest::TearDown();
    if (b_ != nullptr) (void)finish_void(mw_core_disconnect_supabase(b()));
  }

  // A call uses up the handle it is given, so each use gets a fresh clone and b_ itself stays
  // valid until the destructor frees it.
  MwCore* b() {
    MwCallStatus status{};
    return mw_core_clone(b_, &status);
  }

  Finished connect(MwCore* on, const AuthTokens& tokens) { return connect_through_entry(on, tokens); }

  // GoogleTest evaluates the streamed part only on failure, so error() is not asked of a call that
  // succeeded.
  void expect_done(const Finished& finished) { EXPECT_EQ(finished.code, 0) << finished.error().display(); }

  // A failed call is recorded as a test failure and gives a default result, so the bytes of an
  // error are never decoded as a sync result.
  FfiSyncResult push(MwCore* on, const std::string& id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(on, text(id)));
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<FfiSyncResult>() : FfiSyncResult{};
  }
  // The save goes through the core and not straight to disk, so the text lands in the file of the
  // device whose handle is passed; the first test reads both files to check this.
  void save(MwCore* on, const std::string& id, const std::string& content) {
    expect_done(finish_void(mw_core_update_note_content(on, text(id), text(content))));
  }
  // The text is the buffer's raw bytes, with no decoding as a value. Callers append a line to it
  // and save the whole, so an edit builds on what that device has and not on what the cloud has.
  std::string content(MwCore* on, const std::string& id) {
    const Finished read = finish_buffer(mw_core_get_note_content(on, text(id)));
    EXPECT_EQ(read.code, 0) << read.error().display();
    return read.bytes;
  }

  // The rows are asked for anew on each call, so a check after a push sees the version that push
  // left. A missing note gives a null row, which the tests compare with nullptr.
  cloud::Row cloud_row(const std::string& id) {
    for (auto& row : emulator_.rows("notes")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  // A home and a configuration folder apart from A's keep B's notebook, sync bases and notes from
  // mixing with A's on the one machine.
  platform::UserPaths b_paths_ = user_paths(dir_ / "b-home", dir_ / "b-config");
  MwCore* b_ = nullptr;
};

// The note's version in the cloud shows the course of the test: 2 after A's first push, 3 after
// A's edit, and still 3 after B's push is turned into a conflict.
TEST_F(FfiCloudTwoDevices, TheLaterOfTwoEditsConflictsAndADeletionIsNeverUndone) {
  // Made before the first call into the core, so that the search for tokens at the end covers the
  // connect and its refresh too.
  LogCapture log;
  const fs::path a_data = dir_ / "home" / ".marblewick";
  const fs::path a_notes = dir_ / "home" / "notes";
  fs::create_directories(a_notes);
  expect_done(finish_void(mw_core_open_local_backend(core(), text(a_data.string()))));

  // A's session is past its expiry: connect refreshes it, and the store keeps
  // what the refresh gave, which the daemon restores its own session from.
  const AuthTokens given = session(-10);
  expect_done(connect(core(), given));
  // Opened over the same paths as A's core, so it reads what the connect stored and not a copy
  // held in memory.
  auto store = DaemonTokenStorage::open(paths_);
  ASSERT_TRUE(store) << store.error().display();
  auto kept = store->get_tokens();
  // Two things can be absent: the read may fail, and a read that succeeds may find no tokens.
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->user_id, given.user_id);
  // A refresh token other than the one handed in shows that the refresh took place and that its
  // result was stored; the same user id shows whose session it is.
  EXPECT_NE((*kept)->refresh_token.expose(), given.refresh_token.expose());

  // A lambda that returns a value cannot use ASSERT, which returns void, so a failure here is
  // recorded with EXPECT.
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
  // Both conditions must hold in one row: the note's id in one mapping and the path in another
  // would not count.
  for (auto& mapping : emulator_.rows("device_note_mappings")) {
    a_mapped = a_mapped || (mapping["note_id"] == id && mapping["local_path"] == a_file.string());
  }
  EXPECT_TRUE(a_mapped) << "A's path for the note is in the cloud";

  // B: A's notebook and sync bases copied over, the note's file beside them,
  // then B registers itself as a device of its own and says where the file is.
  const fs::path b_data = dir_ / "b-home" / ".marblewick";
  const fs::path b_file = dir_ / "b-home" / "notes" / "plan.md";
  // Both copies are taken after A's first push and before its next edit, so B starts from what A
  // knew at version 2. They also come before B's core opens, since VACUUM INTO needs a target that
  // is not yet filled.
  copy_database(a_data / "data.redb", b_data / "data.redb");
  copy_database(*paths_.config_dir / std::string(sync::sync_state_file_name),
                *b_paths_.config_dir / std::string(sync::sync_state_file_name));
  fs::create_directories(b_file.parent_path());
  fs::copy_file(a_file, b_file);
  b_ = ffi::abi::new_handle(ffi::MarblewickCore::make(b_paths_));
  expect_done(finish_void(mw_core_open_local_backend(b(), text(b_data.string()))));
  const Finished b_device = finish_buffer(mw_core_register_device(b(), text("Laptop B"), text("linux")));
  ASSERT_EQ(b_device.code, 0) << b_device.error().display();
  // The mapping belongs to a device, so it needs the id B has just been given. It is set before B
  // reads or saves the note, so that those calls work on b_file.
  expect_done(finish_void(
      mw_core_set_note_path(b(), text(b_device.value<ffi::FfiDevice>().id), text(id), text(b_file.string()))));
  expect_done(connect(b(), session(3600)));

  // A edits and pushes first; B, which never took A's edit, pushes its own.
  save(core(), id, content(core(), id) + "A's line\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
  EXPECT_EQ(cloud_row(id)["version_number"], 3);
  // B has not pulled, so the text read here lacks A's line, and the saved text is the shared start
  // plus B's line.
  save(b(), id, content(b(), id) + "B's line\n");
  const FfiSyncResult met = push(b(), id);
  // The pointer looks into met, so met has to stay in scope for as long as conflict is used.
  const auto* conflict = std::get_if<FfiSyncResult::Conflict>(&met.value);
  ASSERT_NE(conflict, nullptr) << "B's push over A's version is a conflict";
  // B last knew version 2 while the cloud stands at 3, and the conflict carries that 3 with A's
  // text as the remote side and B's as the local one.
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
  // After the deletion the same push that conflicted before is skipped: it neither succeeds nor
  // raises a second conflict.
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), id).value));
  // The deleted note's row stays in the cloud with deleted_at set, and B's push has not cleared
  // it.
  EXPECT_FALSE(cloud_row(id)["deleted_at"].is_null());

  const std::string logged = log.text();
  // Both pairs are looked for: the tokens A was given and those the refresh put in their place.
  for (const std::string& secret : {std::string(given.access_token.expose()), std::string(given.refresh_token.expose()),
                                    std::string((*kept)->access_token.expose()),
                                    std::string((*kept)->refresh_token.expose())}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << "a token reached the log";
  }
}


// B starts empty, connected and registered: a pull brings A's folders, notes
// (one file each in B's notes folder), tags, workspaces and links; a second
// pull finds everything in step; A's later edit of a note B never touched
// reaches B's file; an edit on both sides stays B's, and B's push then
// conflicts, which A sees named and in clear and settles in the cloud.
TEST_F(FfiCloudTwoDevices, ASecondDevicePullsTheNotebookAndOnlyUntouchedNotesTakeLaterEdits) {
  LogCapture log;
  const fs::path a_data = dir_ / "home" / ".marblewick";
  const fs::path a_notes = dir_ / "home" / "notes";
  fs::create_directories(a_notes);
  expect_done(finish_void(mw_core_open_local_backend(core(), text(a_data.string()))));
  ASSERT_EQ(finish_buffer(mw_core_register_device(core(), text("Laptop A"), text("linux"))).code, 0);
  expect_done(connect(core(), session(3600)));
  const auto directory_of = [&](MwCore* on, const std::string& parent, const std::string& name) {
    const Finished made = finish_buffer(mw_core_create_directory(on, text(parent), text(name)));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.value<ffi::FfiDirectory>().id;
  };
  const std::string root = [&] {
    const Finished found = finish_buffer(mw_core_get_root_directory(core()));
    EXPECT_EQ(found.code, 0) << found.error().display();
    return found.value<ffi::FfiDirectory>().id;
  }();
  // Alpha lies inside Projects, so B's pull has to rebuild a nested folder and not just a flat
  // list.
  const std::string projects = directory_of(core(), root, "Projects");
  const std::string alpha = directory_of(core(), projects, "Alpha");
  // Filled by the note lambda; its keys are later the ids looked for in B's files.
  std::map<std::string, std::string> folder_of;
  const auto note = [&](const std::string& directory, const std::string& name) {
    const Finished made = finish_buffer(
        mw_core_create_note(core(), text(directory), text(name), text((a_notes / (name + ".md")).string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    const std::string id = made.value<ffi::FfiNote>().id;
    save(core(), id, content(core(), id) + "first words\n");
    folder_of[id] = directory;
    return id;
  };
  const std::string plan = note(root, "plan");
  const std::string brief = note(projects, "brief");
  const std::string todo = note(alpha, "todo");
  const Finished tag = finish_buffer(
      mw_core_create_tag(core(), text("Work"), value(std::optional<std::string>()),
                         value(std::optional<std::string>()), value(std::optional<std::string>())));
  ASSERT_EQ(tag.code, 0) << tag.error().display();
  const std::string work = tag.value<ffi::FfiTag>().id;
  const Finished workspace = finish_buffer(
      mw_core_create_workspace(core(), text("Launch"), value(std::optional<std::string>("spring")),
                               value(std::optional<std::string>()), value(std::optional<std::string>())));
  ASSERT_EQ(workspace.code, 0) << workspace.error().display();
  const std::string launch = workspace.value<ffi::FfiWorkspace>().id;
  // Plan gets the tag and brief the workspace, so each kind of link is checked on a different
  // note.
  expect_done(finish_void(mw_core_add_note_tag(core(), text(plan), text(work))));
  expect_done(finish_void(mw_core_add_note_workspace(core(), text(brief), text(launch))));

  const Finished pushed = finish_buffer(mw_core_sync_all_notes_to_cloud(core()));
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_EQ(pushed.value<ffi::FfiSyncAllResult>().synced, 3U);
  ASSERT_EQ(finish_buffer(mw_core_sync_tag_to_cloud(core(), text(work))).code, 0);
  ASSERT_EQ(finish_buffer(mw_core_sync_workspace_to_cloud(core(), text(launch))).code, 0);
  // The links go last: they join a note with a tag or a workspace by id, and by now both ends have
  // been pushed.
  ASSERT_EQ(finish_buffer(mw_core_sync_note_tag_to_cloud(core(), text(plan), text(work))).code, 0);
  ASSERT_EQ(finish_buffer(mw_core_sync_note_workspace_to_cloud(core(), text(brief), text(launch))).code, 0);

  // B: an empty notebook, its own device, the same user.
  const fs::path b_data = dir_ / "b-home" / ".marblewick";
  b_ = ffi::abi::new_handle(ffi::MarblewickCore::make(b_paths_));
  expect_done(finish_void(mw_core_open_local_backend(b(), text(b_data.string()))));
  ASSERT_EQ(finish_buffer(mw_core_register_device(b(), text("Laptop B"), text("linux"))).code, 0);
  expect_done(connect(b(), session(3600)));
  const auto pull = [&] {
    const Finished pulled = finish_buffer(mw_core_pull_all_notes_from_cloud(b()));
    EXPECT_EQ(pulled.code, 0) << pulled.error().display();
    return pulled.code == 0 ? pulled.value<ffi::FfiSyncAllResult>() : ffi::FfiSyncAllResult{};
  };
  const ffi::FfiSyncAllResult first = pull();
  // Three notes and two folders, Projects and Alpha: the root is not among the folders counted.
  EXPECT_EQ(first.synced, 3U);
  EXPECT_EQ(first.directories_synced, 2U);
  EXPECT_TRUE(first.errors.empty()) << first.errors.front();
  // Tags and workspaces are pulled before the links that name them, and the notes are already here
  // from the first pull.
  for (auto* entry : {&mw_core_pull_all_tags_from_cloud, &mw_core_pull_all_workspaces_from_cloud,
                      &mw_core_pull_all_note_tags_from_cloud, &mw_core_pull_all_note_workspaces_from_cloud}) {
    const Finished labels = finish_buffer((*entry)(b()));
    ASSERT_EQ(labels.code, 0) << labels.error().display();
    EXPECT_EQ(labels.value<ffi::FfiSyncAllResult>().failed, 0U);
  }

  // B is asked for its own root and A's id is not assumed for it; the folders below are expected
  // to have kept A's ids.
  const Finished b_root = finish_buffer(mw_core_get_root_directory(b()));
  ASSERT_EQ(b_root.code, 0) << b_root.error().display();
  const Finished top = finish_buffer(mw_core_list_directories(b(), text(b_root.value<ffi::FfiDirectory>().id)));
  ASSERT_EQ(top.code, 0) << top.error().display();
  ASSERT_EQ(top.value<std::vector<ffi::FfiDirectory>>().size(), 1U);
  EXPECT_EQ(top.value<std::vector<ffi::FfiDirectory>>().front().id, projects);
  const Finished below = finish_buffer(mw_core_list_directories(b(), text(projects)));
  ASSERT_EQ(below.code, 0) << below.error().display();
  ASSERT_EQ(below.value<std::vector<ffi::FfiDirectory>>().size(), 1U);
  EXPECT_EQ(below.value<std::vector<ffi::FfiDirectory>>().front().id, alpha);

  const fs::path b_notes = *b_paths_.config_dir / "notes";
  std::map<std::string, fs::path> b_file;
  // The files are matched by the id in their text, so the test does not depend on how B names
  // them.
  for (const auto& entry : fs::directory_iterator(b_notes)) {
    for (const auto& [id, directory] : folder_of) {
      if (read_file(entry.path()).find(id) != std::string::npos) b_file[id] = entry.path();
    }
  }
  ASSERT_EQ(b_file.size(), 3U) << "one file per note, each carrying its id";
  EXPECT_NE(read_file(b_file[todo]).find("first words"), std::string::npos);
  const Finished b_note = finish_buffer(mw_core_get_note(b(), text(todo)));
  ASSERT_EQ(b_note.code, 0) << b_note.error().display();
  EXPECT_EQ(b_note.value<ffi::FfiNote>().directory_id, alpha);
  const Finished b_tags = finish_buffer(mw_core_get_note_tags(b(), text(plan)));
  ASSERT_EQ(b_tags.code, 0) << b_tags.error().display();
  ASSERT_EQ(b_tags.value<std::vector<ffi::FfiTag>>().size(), 1U);
  EXPECT_EQ(b_tags.value<std::vector<ffi::FfiTag>>().front().name, "Work");
  const Finished b_spaces = finish_buffer(mw_core_get_note_workspaces(b(), text(brief)));
  ASSERT_EQ(b_spaces.code, 0) << b_spaces.error().display();
  ASSERT_EQ(b_spaces.value<std::vector<ffi::FfiWorkspace>>().size(), 1U);
  EXPECT_EQ(b_spaces.value<std::vector<ffi::FfiWorkspace>>().front().id, launch);

  const ffi::FfiSyncAllResult again = pull();
  EXPECT_EQ(again.synced, 0U);
  EXPECT_EQ(again.skipped, 3U) << "a second pull finds everything in step";

  // A edits plan, which B never touched: B's next pull writes A's text.
  save(core(), plan, content(core(), plan) + "A's later line\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  // Both edit brief; A is first in the cloud, twice, so that B is behind.
  for (const std::string line : {"A's brief line\n", "A's second brief line\n"}) {
    save(core(), brief, content(core(), brief) + line);
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), brief).value));
  }
  save(b(), brief, content(b(), brief) + "B's brief line\n");
  // The whole file is kept to compare after the pull, so even a change around B's line would show.
  const std::string b_brief_before = read_file(b_file[brief]);

  const ffi::FfiSyncAllResult third = pull();
  EXPECT_EQ(third.synced, 1U);
  EXPECT_NE(read_file(b_file[plan]).find("A's later line"), std::string::npos) << "the untouched note took A's edit";
  EXPECT_EQ(read_file(b_file[brief]), b_brief_before) << "B's own edit stays";
  // Exactly one warning that names brief shows the pull passed over it once and said so.
  EXPECT_EQ(log.lines_starting("warning Skipping pull: local file has unsaved edits that differ from cloud note_id=" + brief)
                .size(),
            1U);

  // The skipped pull did not mark B as up to date with A's text, so the push still meets it as a
  // conflict.
  const FfiSyncResult met = push(b(), brief);
  const auto* conflict = std::get_if<FfiSyncResult::Conflict>(&met.value);
  ASSERT_NE(conflict, nullptr) << "B's push meets A's version";

  // A sees the conflict, named and in clear, and keeps the conflict's local
  // side (B's text): the cloud and A's file take it at the next version.
  const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(core()));
  ASSERT_EQ(listed.code, 0) << listed.error().display();
  const auto conflicts = listed.value<std::vector<ffi::FfiConflictInfo>>();
  ASSERT_EQ(conflicts.size(), 1U);
  EXPECT_EQ(conflicts.front().note_id, brief);
  EXPECT_EQ(conflicts.front().note_name, std::optional<std::string>("brief"));
  EXPECT_NE(conflicts.front().local_content.find("B's brief line"), std::string::npos);
  EXPECT_NE(conflicts.front().remote_content.find("A's brief line"), std::string::npos);
  // Read before the resolution, as the checks below measure from it: a conflict over version N
  // leaves the cloud and A's notebook at N + 1.
  const std::int64_t remote_version = conflicts.front().remote_version;
  expect_done(finish_void(
      mw_core_resolve_conflict(core(), text(conflicts.front().id), value(ffi::FfiConflictResolution::keepLocal))));
  EXPECT_EQ(cloud_row(brief)["version_number"], remote_version + 1);
  // A never wrote this line; it can have come only from the conflict's local side.
  EXPECT_NE(read_file(a_notes / "brief.md").find("B's brief line"), std::string::npos);
  EXPECT_NE(read_file(a_notes / "brief.md").find(brief), std::string::npos) << "under the file's own block";
  // A's notebook has to record the new version as well, or it would lag behind the cloud row that
  // its own resolution wrote.
  const Finished a_brief = finish_buffer(mw_core_get_note(core(), text(brief)));
  ASSERT_EQ(a_brief.code, 0) << a_brief.error().display();
  EXPECT_EQ(a_brief.value<ffi::FfiNote>().version_number, remote_version + 1);
  const Finished none_left = finish_buffer(mw_core_get_unresolved_conflicts(core()));
  ASSERT_EQ(none_left.code, 0) << none_left.error().display();
  EXPECT_TRUE(none_left.value<std::vector<ffi::FfiConflictInfo>>().empty());
}

}  // namespace
}  // namespace mw::test
