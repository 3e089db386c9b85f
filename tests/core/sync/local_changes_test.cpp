/*
 * Feeds index updates to handle_index_update and then looks at the cloud's rows, the mirror
 * targets on disk, the sync bases and the log to see what each update led to. A removal takes two
 * steps: FileRemoved puts it on hold, and send_quiet_removals writes the tombstone once the test
 * clock has moved on by removal_grace_period. Deletions made in a front end take another path,
 * from the notebook's pending records through send_note_deletions. What the sync bases hold
 * afterwards decides whether a file that turns up again restores its note or is set aside.
 */
#include "core/sync/local_changes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/local/local_backend.hpp"
#include "core/local/store/note_deletions.hpp"
#include "core/security/integrity.hpp"
#include "core/security/validation.hpp"
#include "core/sync/syncing_notes.hpp"
#include "core/sync/upload.hpp"
#include "tests/core/sync/upload_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;
namespace update = index::update;
using testing::read_file;
using testing::UploadTest;

// Joins a local database and a folder for mirror targets to the upload fixture, so that one update
// can be checked on the cloud side and on disk. `out` can be built from `home` in its initialiser
// because the members of a base class are constructed before those of the derived class.
class LocalChanges : public UploadTest {
 protected:
  std::unique_ptr<local::LocalBackend> db;
  fs::path out = home / "out";

  void SetUp() override {
    UploadTest::SetUp();
    auto opened = local::Db::memory({.paths = test::user_paths(home.path(), config_dir)});
    ASSERT_TRUE(opened) << opened.error().display();
    db = std::make_unique<local::LocalBackend>(std::move(*opened));
    fs::create_directories(out);
  }

  // Hands over a null pointer in place of the cloud or the database to play a daemon that lacks
  // it. The context is built anew for each call and lives on this frame, so its address is good
  // for the length of the call, while the debouncer carries over from one update to the next.
  void handle(const index::IndexUpdate& change, bool with_cloud = true, bool with_db = true) {
    const SyncContext cloud = context();
    handle_index_update(with_cloud ? &cloud : nullptr, with_db ? db.get() : nullptr, change, debouncer);
  }

  // Registers the mirror in the same database that handle() passes on, which is how a later update
  // finds it. Registering copies nothing yet: a target appears when an update or a rename of its
  // source is handled.
  FileMirror mirror(const fs::path& source, const fs::path& target, bool enabled = true) {
    return testing::make_mirror(*db, source, target, enabled);
  }
};

TEST_F(LocalChanges, InformationalKindsLogOneLineAndTouchNothing) {
  struct Case {
    index::IndexUpdate change;
    std::string line;
  };
  const fs::path p = "/w/a.md";
  const std::vector<Case> cases = {
      {update::ConfigLoaded{.path = "/w/marblewick.toml", .file_count = 3}, "info Config reloaded: /w/marblewick.toml"},
      {update::ConfigRemoved{.path = "/w/marblewick.toml"}, "info Config removed: /w/marblewick.toml"},
      {update::IndexError{.path = p, .error = "boom"}, "error Index error at /w/a.md: boom"},
      {update::DuplicateId{.path = p, .displaced_path = "/w/b.md", .id = "x"},
       "warning Duplicate ID detected: x at /w/a.md"},
      {update::ParseError{.path = p, .error = "bad yaml"}, "warning Parse error at /w/a.md: bad yaml"},
      {update::OrphanedPaths{.paths = {{.path = "/w/gone",
                                        .config_path = "/w/marblewick.toml",
                                        .kind = index::OrphanedPathKind::TrackedDirectory}}},
       "debug Orphaned TOML paths: [OrphanedPath { path: \"/w/gone\", config_file: \"/w/marblewick.toml\", "
       "entry_type: TrackedDirectory }]"},
      {update::InvalidIdReplaced{.path = p, .invalid_id = "bad", .generated_id = "good"},
       "warning Invalid ID 'bad' in /w/a.md replaced with 'good'"},
      {update::BinaryFile{.path = p, .reason = "NUL byte"}, "debug Binary file detected: /w/a.md (NUL byte)"},
      {update::MirrorSourceRenamed{.from = p, .to = "/w/b.md", .mirrors_updated = 2},
       "info Mirror source renamed: /w/a.md -> /w/b.md (2 mirror(s) updated)"},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    // Both backends are passed, so the checks after the loop show that these kinds leave them
    // alone, and not that there was nothing to touch.
    handle(c.change);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
  EXPECT_TRUE(lines().empty());
  EXPECT_TRUE(db->fetch_mirrors({}).value().empty());
}

// A write from the cloud makes the watcher report the file like an edit. If that report were sent,
// the note would gain a version from its own download, so both the version number and the count of
// note_versions rows are compared.
TEST_F(LocalChanges, TheEchoOfTheDaemonsOwnWriteSendsNothing) {
  const std::string id = new_id();
  const auto path = write_file("echo.md", note_text(id, "from the cloud\n"));
  handle(update::FileAdded{.path = path});
  const std::int64_t version = row_of("notes", id).value()["version_number"];
  SyncingGuard writing(id, SyncDirection::FromCloud);
  handle(update::FileUpdated{.path = path});
  EXPECT_EQ(row_of("notes", id).value()["version_number"], version);
  EXPECT_EQ(rows_where("note_versions", "note_id", id).size(), 1u);
}

TEST_F(LocalChanges, AnAddedFileIsRegisteredAndAnEditUploadedAtTheNextVersion) {
  const std::string id = new_id();
  const auto path = write_file("new.md", note_text(id, "first\n"));
  handle(update::FileAdded{.path = path});
  ASSERT_TRUE(row_of("notes", id));
  EXPECT_EQ(row_of("notes", id).value()["content"], "first\n");
  // Read back and not assumed, so the test fixes the step between two versions and leaves open
  // where a registration ends: from a registered version of 1 the edit would have to arrive as 2.
  const std::int64_t registered = row_of("notes", id).value()["version_number"];

  // At once: the upload's lingering mark holds back no edit.
  write_file("new.md", note_text(id, "second\n"));
  handle(update::FileUpdated{.path = path});
  EXPECT_EQ(row_of("notes", id).value()["content"], "second\n");
  EXPECT_EQ(row_of("notes", id).value()["version_number"], registered + 1);
}

// Mirrors need the local database alone, so an update still copies with no cloud. An added file
// does not copy even with a mirror registered for it, and finding the target absent first proves
// that the text read later came from the update.
TEST_F(LocalChanges, WithoutACloudAnAddedFileOnlyLogsWhileAnUpdatedSourceStillCopies) {
  const auto source = write_file("src/plan.md", "plan v2\n");
  mirror(source, out / "a.md");
  test::LogCapture log;
  handle(update::FileAdded{.path = source}, false);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug File added: " + source.string()});
  EXPECT_FALSE(fs::exists(out / "a.md"));

  handle(update::FileUpdated{.path = source}, false);
  EXPECT_EQ(read_file(out / "a.md"), "plan v2\n");
  EXPECT_TRUE(lines().empty());
}

// The log counts the mirrors of the source and not the copies made: two enabled and one disabled
// give `Synced 3` with two files in `out`. The source carries no note id, which shows that copying
// does not depend on its being a note.
TEST_F(LocalChanges, AnUpdatedSourceCountsEveryMirrorAndCopiesToTheEnabledOnes) {
  const auto source = write_file("src/plan.md", "not a note\n");
  mirror(source, out / "a.md");
  mirror(source, out / "b.md");
  mirror(source, out / "c.md", false);
  test::LogCapture log;
  handle(update::FileUpdated{.path = source});
  EXPECT_EQ(read_file(out / "a.md"), "not a note\n");
  EXPECT_EQ(read_file(out / "b.md"), "not a note\n");
  EXPECT_FALSE(fs::exists(out / "c.md"));
  EXPECT_NE(log.text().find("debug Synced 3 mirror(s) for " + source.string()), std::string::npos) << log.text();
}

TEST_F(LocalChanges, AnUpdatedTargetOrAnUnparsableSourceBehaveAsTheirMirrorsSay) {
  // The list opened in this front matter is not closed, so the file cannot be parsed as a note.
  // The upload gives up with a warning, but the mirror still gets the text, whole and with its
  // broken block.
  const auto source = write_file("src/plan.md", "---\nbroken: [\n---\nbody\n");
  mirror(source, out / "a.md");
  test::LogCapture log;
  handle(update::FileUpdated{.path = source});
  EXPECT_EQ(read_file(out / "a.md"), read_file(source));
  EXPECT_NE(log.text().find("warning Failed to read/parse updated file " + source.string()), std::string::npos);

  test::LogCapture target_log;
  handle(update::FileUpdated{.path = out / "a.md"});
  EXPECT_EQ(target_log.text().find("mirror"), std::string::npos) << target_log.text();
}

TEST_F(LocalChanges, ARemovedMappedFileDeletesExactlyItsNoteOnceTheRemovalHasBeenQuietForTheGracePeriod) {
  const std::string id = new_id();
  const std::string other = new_id();
  seed_note(id, "a\n");
  seed_note(other, "b\n");
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("a\n")}));
  const auto path = projects / "gone.md";
  map(id, path);
  map(other, projects / "kept.md");
  test::LogCapture log;
  handle(update::FileRemoved{.path = path});
  EXPECT_NE(log.text().find("info Holding removal of note " + id + " (file: " + path.string() + ") for 3000 ms"),
            std::string::npos)
      << log.text();
  // The wait is 3000 ms, as the log line says. One millisecond short of it, at 2999, the pass must
  // leave the note alone, and at exactly 3000 it must send the removal, so the end of the wait
  // already counts as quiet.
  clock.advance(removal_grace_period - std::chrono::milliseconds(1));
  send_quiet_removals(context());
  EXPECT_TRUE(row_of("notes", id).value()["deleted_at"].is_null()) << "deleted before the grace period ended";

  clock.advance(std::chrono::milliseconds(1));
  send_quiet_removals(context());
  EXPECT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(row_of("notes", other).value()["deleted_at"].is_null());
  EXPECT_NE(log.text().find("info Syncing deletion of note " + id + " (file: " + path.string() + ")"),
            std::string::npos);
  // What speaks for this device's file now is its removal, with the
  // tombstone it made.
  EXPECT_EQ(bases->base_of(id).value(), std::nullopt);
  // The removal is kept with the same deleted_at text that the cloud row holds, which ties it to
  // this one tombstone.
  EXPECT_EQ(bases->own_removal_of(id).value(),
            (OwnRemoval{.deleted_at = row_of("notes", id).value()["deleted_at"].get<std::string>()}));
  EXPECT_TRUE(removals.empty());
}

TEST_F(LocalChanges, ANoteWhoseFileTurnsUpWithinTheGracePeriodIsNeverDeleted) {
  struct Case {
    std::string name;
    // What happens in the grace period, after the removal of `gone`.
    std::function<void(const std::string& id, const fs::path& gone)> meanwhile;
    std::string mapped;  // this device's mapping afterwards, below `projects`
  };
  // The first two cases tell the daemon of the file through FileAdded. The third says nothing, so
  // the pass has to look at the disk before it deletes. In the fourth no file exists at either
  // path, and what saves the note is that its mapping no longer names the removed one.
  const std::vector<Case> cases = {
      {"an editor saving by rename writes a new file under the old name",
       [&](const std::string& id, const fs::path& gone) {
         test::write_file(gone, note_text(id, "saved again\n"));
         handle(update::FileAdded{.path = gone});
       },
       "gone.md"},
      {"the file is moved out and comes back under another name",
       [&](const std::string& id, const fs::path&) {
         const auto back = write_file("elsewhere/back.md", note_text(id, "a\n"));
         handle(update::FileAdded{.path = back});
       },
       "elsewhere/back.md"},
      {"the file is back at its place without a word from the watcher",
       [&](const std::string& id, const fs::path& gone) { test::write_file(gone, note_text(id, "a\n")); },
       "gone.md"},
      {"the mapping moved to another file meanwhile",
       [&](const std::string& id, const fs::path&) { map(id, projects / "moved.md"); }, "moved.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = new_id();
    seed_note(id, "a\n");
    const auto gone = projects / "gone.md";
    map(id, gone);
    handle(update::FileRemoved{.path = gone});
    // One second falls within the 3000 ms wait, and the hour after the case's own step is far
    // beyond it. A removal still on hold would therefore be sent by the pass below.
    clock.advance(std::chrono::seconds(1));
    c.meanwhile(id, gone);
    clock.advance(std::chrono::hours(1));
    send_quiet_removals(context());
    EXPECT_TRUE(row_of("notes", id).value()["deleted_at"].is_null());
    const auto mappings = rows_where("device_note_mappings", "note_id", id);
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0]["local_path"], (projects / c.mapped).string());
    EXPECT_EQ(bases->own_removal_of(id).value(), std::nullopt);
    std::filesystem::remove_all(projects);
    std::filesystem::create_directories(projects);
  }
}

TEST_F(LocalChanges, MappingsThatCannotBeReadAtTheEndOfTheWaitDeleteNothing) {
  const std::string id = new_id();
  seed_note(id, "a\n");
  map(id, projects / "gone.md");
  handle(update::FileRemoved{.path = projects / "gone.md"});
  // The fault is set after the removal was taken in, because handling FileRemoved needs the
  // mapping to find the note. What fails is the second look, at the end of the wait. Without it
  // the pass cannot know whether the mapping has moved to another file, so it warns and deletes
  // nothing.
  cut_every("GET", "device_note_mappings");
  clock.advance(removal_grace_period);
  test::LogCapture log;
  send_quiet_removals(context());
  EXPECT_TRUE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_NE(log.text().find("warning Failed to sync deletion: this device's mappings of note " + id +
                            " could not be read"),
            std::string::npos)
      << log.text();
}

TEST_F(LocalChanges, ANoteDeletedElsewhereDuringTheGracePeriodKeepsThatDevicesTombstone) {
  const std::string id = new_id();
  seed_note(id, "a\n");
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("a\n")}));
  map(id, projects / "gone.md");
  handle(update::FileRemoved{.path = projects / "gone.md"});
  // The other device deletes first, within the wait, so the pass finds a tombstone already there.
  // It must not write over it: the stamp is compared with `theirs`, and the journal, cleared just
  // before the pass, must show no write.
  ASSERT_TRUE(other_device->remove_note({.note_id = id}));
  const auto theirs = row_of("notes", id).value()["deleted_at"];
  clock.advance(removal_grace_period);
  emulator.journal().clear();
  send_quiet_removals(context());
  EXPECT_EQ(row_of("notes", id).value()["deleted_at"], theirs);
  EXPECT_TRUE(writes().empty()) << ::testing::PrintToString(writes());
  EXPECT_EQ(bases->base_of(id).value(), std::nullopt);
  // Whether a removal is kept as this device's own matters when the file comes back: its own
  // removal lets the file restore the note, another device's tombstone does not.
  EXPECT_EQ(bases->own_removal_of(id).value(), std::nullopt) << "the tombstone is not this device's";
}

// A front end's delete leaves the note's file where it was; what tells the
// daemon is the notebook's record of it, sent at the next pass: the cloud
// deletes the note (other devices follow its tombstone), the file left
// here is no note brought back, and a note edited elsewhere since stays.
class FrontEndDeletes : public LocalChanges {
 protected:
  void SetUp() override {
    LocalChanges::SetUp();
    // The notebook's notes folder, there as it is for a device that syncs.
    fs::create_directories(home / "notes");
    auto opened = local::Db::single_file((home / "notebook.db").string(),
                                         {.paths = test::user_paths(home.path(), config_dir)});
    ASSERT_TRUE(opened) << opened.error().display();
    notebook = std::make_unique<local::LocalBackend>(std::move(*opened));
  }

  // A note synced at version 1 with its file at `name`, then deleted here.
  fs::path synced_then_deleted(const std::string& id, const std::string& name) {
    // The note, its base and its file come before the notebook's side. The path must be set before
    // remove_note, because a removal is recorded for sending when the note has a file mapped here.
    seed_note(id, "a\n");
    EXPECT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("a\n")}));
    const fs::path path = write_file(name, note_file(id, "a\n"));
    EXPECT_TRUE(notebook->add_note_with_id({.note_id = id, .directory_id = notebook->root_id(), .name = "n"}));
    EXPECT_TRUE(notebook->set_note_path(
        {.device_id = notebook->current_device_id().value_or(""), .note_id = id, .local_path = path.string()}));
    EXPECT_TRUE(notebook->remove_note({.note_id = id}));
    EXPECT_TRUE(fs::exists(path));
    return path;
  }

  void send() {
    // Works on a context of its own, pointed at the notebook, since the pending records that
    // send_note_deletions goes through are kept there. The context borrows the notebook, and the
    // fixture keeps it alive.
    SyncContext cloud = context();
    cloud.notebook = notebook.get();
    send_note_deletions(cloud);
  }

  std::unique_ptr<local::LocalBackend> notebook;
};

TEST_F(FrontEndDeletes, ReachTheCloudOnceAndTheFileLeftBehindBringsNothingBack) {
  const std::string id = new_id();
  const std::string kept = new_id();
  seed_note(kept, "b\n");
  const fs::path path = synced_then_deleted(id, "deleted.md");
  EXPECT_EQ(local::pending_note_deletions(notebook->db()).value(),
            (std::vector<local::NoteDeletion>{{.note_id = id, .local_path = path.string()}}));

  test::LogCapture log;
  send();
  EXPECT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(row_of("notes", kept).value()["deleted_at"].is_null());
  EXPECT_NE(log.text().find("info Syncing deletion of note " + id + " (deleted here)"), std::string::npos)
      << log.text();
  EXPECT_TRUE(local::pending_note_deletions(notebook->db()).value().empty());
  EXPECT_EQ(bases->base_of(id).value(), std::nullopt);
  // No own removal is kept here, unlike after a FileRemoved. The file is still on disk, and with
  // such a record it would look like a file that came back and would restore the note just
  // deleted.
  EXPECT_EQ(bases->own_removal_of(id).value(), std::nullopt);

  emulator.journal().clear();
  send();
  EXPECT_TRUE(writes().empty()) << ::testing::PrintToString(writes());
  const auto stamp = row_of("notes", id).value()["deleted_at"];
  ASSERT_TRUE(sync_file_to_cloud(context(), path));
  EXPECT_EQ(row_of("notes", id).value()["deleted_at"], stamp) << "the file left behind revived the note";
}

TEST_F(FrontEndDeletes, ANoteEditedElsewhereSinceStaysAndOnlyAMappedNoteIsRecorded) {
  const std::string id = new_id();
  synced_then_deleted(id, "edited.md");
  // This edit takes the cloud past version 1, the base this device last saw. The deletion was
  // meant for the older text, so the pass drops it, and the empty list below shows that it is not
  // kept for another try.
  ASSERT_TRUE(other_device->update_note_content_versioned(
      {.note_id = id, .content = "theirs\n", .expected_version = 1, .content_hash = {}}));
  send();
  EXPECT_TRUE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(local::pending_note_deletions(notebook->db()).value().empty());

  // Without a file here (a note made and undone, a cloud note held here)
  // there is nothing for the daemon to send.
  const std::string unmapped = new_id();
  ASSERT_TRUE(notebook->add_note_with_id({.note_id = unmapped, .directory_id = notebook->root_id(), .name = "u"}));
  ASSERT_TRUE(notebook->remove_note({.note_id = unmapped}));
  EXPECT_TRUE(local::pending_note_deletions(notebook->db()).value().empty());
}

// A note the daemon placed here that no front end took in: the notebook
// holds no record of it, and a front end's delete of it is recorded by its
// file in the notebook's folder, then sent as any other.
TEST_F(FrontEndDeletes, ANoteOnlyTheDaemonHeldIsRecordedByItsFileAndReachesTheCloud) {
  const std::string id = new_id();
  seed_note(id, "a\n");
  ASSERT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = security::compute_content_hash("a\n")}));
  ASSERT_TRUE(notebook->db().data_dir());
  const fs::path path = *notebook->db().data_dir() / "notes" / "placed.md";
  test::write_file(path, note_file(id, "a\n"));
  // Elsewhere than the notebook's folders the file is no note of it.
  const std::string outside = new_id();
  seed_note(outside, "b\n");
  write_file("outside.md", note_file(outside, "b\n"));

  // The answer inside the result tells whether a deletion was recorded. It is false for a note
  // whose file lies outside the notebook's folders and false for an id with no file at all, and
  // neither call may leave a pending record.
  EXPECT_FALSE(local::record_deletion_of_unheld_note(notebook->db(), security::validate_uuid(outside).value()).value());
  EXPECT_FALSE(local::record_deletion_of_unheld_note(notebook->db(), security::validate_uuid(new_id()).value()).value());
  EXPECT_TRUE(local::pending_note_deletions(notebook->db()).value().empty());
  ASSERT_TRUE(local::record_deletion_of_unheld_note(notebook->db(), security::validate_uuid(id).value()).value());
  EXPECT_EQ(local::pending_note_deletions(notebook->db()).value(),
            (std::vector<local::NoteDeletion>{{.note_id = id, .local_path = path.string()}}));

  send();
  EXPECT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(row_of("notes", outside).value()["deleted_at"].is_null());
  EXPECT_TRUE(local::pending_note_deletions(notebook->db()).value().empty());
  EXPECT_TRUE(fs::exists(path)) << "the file keeps the note's last text";
}

TEST_F(LocalChanges, APathMappedOnlyForAnotherDeviceIsNotTracked) {
  const std::string id = new_id();
  seed_note(id, "a\n");
  auto theirs = other_device->register_device({.name = "desktop", .platform = "linux"});
  ASSERT_TRUE(theirs);
  const auto path = projects / "theirs.md";
  ASSERT_TRUE(other_device->set_note_path({.device_id = theirs->id, .note_id = id, .local_path = path.string()}));
  test::LogCapture log;
  handle(update::FileRemoved{.path = path});
  EXPECT_TRUE(row_of("notes", id).value()["deleted_at"].is_null());
  // The row would be without a tombstone during the grace period in any case, so it is this line
  // that shows the removal was turned away and not put on hold.
  EXPECT_NE(log.text().find("debug Deleted file not tracked: " + path.string()), std::string::npos);
}

class BroughtBack : public LocalChanges {
 protected:
  // A note of this device at projects/first.md, registered from its file
  // and then removed here for good: the cloud holds this device's tombstone.
  void removed_here(const std::string& body) {
    // Goes the whole way from file to tombstone through the update handler and the quiet pass, and
    // writes no row by hand. A failed ASSERT in here ends this helper and not the test that called
    // it.
    const auto first = write_file("first.md", note_text(id, body, "  tags: [kept]\n"));
    handle(update::FileAdded{.path = first});
    ASSERT_TRUE(row_of("notes", id));
    // The file must leave the disk before the pass, which spares a note whose file it finds in its
    // place.
    fs::remove(first);
    handle(update::FileRemoved{.path = first});
    clock.advance(removal_grace_period);
    send_quiet_removals(context());
    ASSERT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
    ASSERT_TRUE(bases->own_removal_of(id).value());
    removed_at_version = row_of("notes", id).value()["version_number"];
    clock.advance(std::chrono::seconds(2));
  }

  // The cases below read this member through `this`, so a test that needs a fresh note assigns a
  // new id before it runs the next case.
  std::string id = new_id();
  std::int64_t removed_at_version = 0;
};

TEST_F(BroughtBack, AFileBackAfterThisDevicesOwnRemovalRestoresTheNoteWithItsText) {
  removed_here("mine\n");
  test::LogCapture log;
  const auto back = write_file("back/first.md", note_text(id, "mine, edited while away\n", "  tags: [kept]\n"));
  handle(update::FileAdded{.path = back});
  const auto row = row_of("notes", id).value();
  EXPECT_TRUE(row["deleted_at"].is_null()) << log.text();
  EXPECT_EQ(row["content"], "mine, edited while away\n");
  // Growth is demanded and no fixed step, so a restore may take one write or several. The base
  // checked below has to name whatever number the row ends on.
  EXPECT_GT(row["version_number"].get<std::int64_t>(), removed_at_version);
  const auto mappings = rows_where("device_note_mappings", "note_id", id);
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_EQ(mappings[0]["local_path"], back.string());
  EXPECT_EQ(rows_where("note_tags", "note_id", id).size(), 1u) << "its labels come back with it";
  EXPECT_EQ(read_file(back), note_text(id, "mine, edited while away\n", "  tags: [kept]\n"));
  EXPECT_EQ(test::entry_names(projects / "back"), (std::vector<std::string>{"first.md"}));
  EXPECT_EQ(bases->own_removal_of(id).value(), std::nullopt);
  EXPECT_EQ(bases->base_of(id).value(),
            (SyncBase{.cloud_version = row["version_number"].get<std::int64_t>(),
                      .body_hash = security::compute_content_hash("mine, edited while away\n")}));
  EXPECT_NE(log.text().find("info Restoring note " + id + " from " + back.string() +
                            ": this device removed it and its file is back"),
            std::string::npos)
      << log.text();
}

TEST_F(BroughtBack, AnotherDevicesTombstoneStandsAndTheFileIsKeptAsAConflictCopy) {
  struct Case {
    std::string name;
    std::function<void()> deleted;
  };
  // In the first case this device has no removal of its own on record. In the second it has one,
  // but the other device has deleted the note since, so the record alone must not be enough to
  // restore it.
  const std::vector<Case> cases = {
      {"deleted on the other device only, and honoured here",
       [this] {
         seed_note(id, "theirs\n");
         ASSERT_TRUE(other_device->remove_note({.note_id = id}));
       }},
      {"removed here, then deleted once more on the other device",
       [this] {
         removed_here("theirs\n");
         ASSERT_TRUE(other_device->soft_delete_note(id));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    id = new_id();
    c.deleted();
    const auto tombstone = row_of("notes", id).value()["deleted_at"];
    emulator.journal().clear();
    const auto first = write_file("first.md", note_text(id, "theirs\n"));
    handle(update::FileAdded{.path = first});
    EXPECT_EQ(row_of("notes", id).value()["deleted_at"], tombstone);
    EXPECT_TRUE(writes().empty()) << ::testing::PrintToString(writes());
    // The file is moved aside and not just left, since with its id it would go on claiming a
    // deleted note. The copy holds the body without that id.
    EXPECT_FALSE(fs::exists(first));
    ASSERT_TRUE(fs::exists(projects / "first.conflict.md"));
    EXPECT_EQ(read_file(projects / "first.conflict.md"), "theirs\n") << "kept without its id";
    fs::remove_all(projects);
    fs::create_directories(projects);
  }
}

TEST_F(BroughtBack, AFailedRestoreLeavesTheFileAndTheTombstoneForTheNextTry) {
  removed_here("mine\n");
  cut_every("PATCH", "notes");
  test::LogCapture log;
  const auto back = write_file("first.md", note_text(id, "mine\n"));
  handle(update::FileAdded{.path = back});
  EXPECT_TRUE(fs::exists(back));
  EXPECT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(bases->own_removal_of(id).value());
  EXPECT_NE(log.text().find("warning Failed to register added file, skipping cloud sync: daemon error: failed to "
                            "restore note " + id),
            std::string::npos)
      << log.text();

  // The retry comes as FileUpdated and not FileAdded, and it can succeed because the failed try
  // left the own removal on record. Had that been dropped at the first attempt, the tombstone
  // would now count as another device's.
  emulator.journal().clear_faults();
  handle(update::FileUpdated{.path = back});
  EXPECT_TRUE(row_of("notes", id).value()["deleted_at"].is_null());
  EXPECT_TRUE(fs::exists(back));
}

TEST_F(LocalChanges, AFailedCloudDeletionClearsTheMarkAtOnce) {
  const std::string id = new_id();
  seed_note(id, "a\n");
  map(id, projects / "gone.md");
  cut_every("PATCH", "notes");
  test::LogCapture log;
  handle(update::FileRemoved{.path = projects / "gone.md"});
  clock.advance(removal_grace_period);
  send_quiet_removals(context());
  // A mark left behind would show the note as still syncing though nothing is under way. No own
  // removal is recorded either, since the cloud made no tombstone to go with it.
  EXPECT_FALSE(is_note_syncing(id));
  EXPECT_EQ(bases->own_removal_of(id).value(), std::nullopt);
  EXPECT_NE(log.text().find("warning Failed to sync deletion: daemon error: failed to delete note from cloud: "),
            std::string::npos)
      << log.text();
}

TEST_F(LocalChanges, WithoutACloudARemovalOnlyLogs) {
  test::LogCapture log;
  handle(update::FileRemoved{.path = projects / "x.md"}, false);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug File removed: " + (projects / "x.md").string()});
}

TEST_F(LocalChanges, ARenamedFileMovesItsMappingAndUploadsFromItsNewPlace) {
  const std::string id = new_id();
  seed_note(id, "old\n");
  const auto from = projects / "a.md";
  // The old place exists in the mapping alone, and no file is made there. The rename has to move
  // the one mapping and then upload the text from the new path, so an edit made along with the
  // rename is not lost.
  map(id, from);
  const auto to = write_file("b.md", note_text(id, "renamed and edited\n"));
  test::LogCapture log;
  handle(update::FileRenamed{.from = from, .to = to});
  const auto mappings = rows_where("device_note_mappings", "note_id", id);
  ASSERT_EQ(mappings.size(), 1u);
  EXPECT_EQ(mappings[0]["local_path"], to.string());
  EXPECT_EQ(row_of("notes", id).value()["content"], "renamed and edited\n");
  EXPECT_NE(log.text().find("info Syncing rename of note " + id + ": " + from.string() + " -> " + to.string()),
            std::string::npos);
}

TEST_F(LocalChanges, AFailedMappingMoveUploadsNothingButTheMirrorsStillFollow) {
  const std::string id = new_id();
  seed_note(id, "old\n");
  const auto from = projects / "src" / "a.md";
  const auto to = write_file("src/b.md", note_text(id, "new\n"));
  test::write_file(from, "x");
  mirror(from, out / "a.md");
  fs::remove(from);
  map(id, from);
  // Moving a mapping involves a DELETE, so cutting it makes the move fail. The note's text must
  // then stay at `old`: the upload waits on the mapping, while the mirrors are kept locally and
  // follow the rename all the same.
  cut_every("DELETE", "device_note_mappings");
  test::LogCapture log;
  handle(update::FileRenamed{.from = from, .to = to});
  EXPECT_EQ(row_of("notes", id).value()["content"], "old\n");
  EXPECT_NE(log.text().find("warning Failed to sync rename: "), std::string::npos);
  EXPECT_EQ(db->fetch_mirrors({}).value().at(0).source_path, to.string());
  // The target gets the body without the note's metadata, unlike the unparsable source earlier,
  // which was copied as it stood.
  EXPECT_EQ(read_file(out / "a.md"), "new\n");
}

TEST_F(LocalChanges, ADirectoryRenameRewritesMappingsAndSourcesBelowIt) {
  const std::string id = new_id();
  // No x.md is written: the mapping is rewritten by its path alone, the old folder's prefix giving
  // way to the new one, n/a/x.md to n/b/x.md.
  map(id, projects / "n" / "a" / "x.md");
  mirror(write_file("n/a/src.md", "s\n"), out / "s.md");
  fs::rename(projects / "n" / "a", projects / "n" / "b");
  const auto source = projects / "n" / "b" / "src.md";
  test::LogCapture log;
  // The 2 given here is just repeated in the first log line. The counts in the other two lines
  // come from the handler's own work: one mapping and one mirror source lay below the folder.
  handle(update::DirectoryRenamed{.from = projects / "n" / "a", .to = projects / "n" / "b", .files_updated = 2});
  EXPECT_EQ(rows_where("device_note_mappings", "note_id", id).at(0)["local_path"],
            (projects / "n" / "b" / "x.md").string());
  EXPECT_EQ(db->fetch_mirrors({}).value().at(0).source_path, source.string());
  const std::string from = (projects / "n" / "a").string();
  const std::string to = (projects / "n" / "b").string();
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"info Directory renamed: " + from + " -> " + to + " (2 files updated)",
                                      "info Updated 1 cloud path mapping(s) for directory rename " + from + " -> " + to,
                                      "info Updated 1 mirror source path(s) for directory rename " + from + " -> " +
                                          to}));
}

TEST_F(LocalChanges, AFileCreatedEditedRenamedAndRemovedIsFollowedInTheCloud) {
  const std::string id = new_id();
  const auto first = write_file("journal/today.md", note_text(id, "draft\n"));
  handle(update::FileAdded{.path = first});
  ASSERT_TRUE(row_of("notes", id));
  const std::int64_t registered = row_of("notes", id).value()["version_number"];

  // Takes off the mark left by the first upload, so that this test follows the course of events
  // and does not hang on the mark. An edit made while it lingers has a test of its own above.
  clear_note_syncing(id);
  write_file("journal/today.md", note_text(id, "final\n"));
  handle(update::FileUpdated{.path = first});
  EXPECT_EQ(row_of("notes", id).value()["content"], "final\n");
  EXPECT_EQ(row_of("notes", id).value()["version_number"], registered + 1);

  const auto second = projects / "journal" / "2026-12-19.md";
  fs::rename(first, second);
  handle(update::FileRenamed{.from = first, .to = second});
  EXPECT_EQ(rows_where("device_note_mappings", "note_id", id).at(0)["local_path"], second.string());

  // The removal is reported for the new name, so it finds its note only if the rename before it
  // moved the mapping.
  fs::remove(second);
  handle(update::FileRemoved{.path = second});
  clock.advance(removal_grace_period);
  send_quiet_removals(context());
  EXPECT_FALSE(row_of("notes", id).value()["deleted_at"].is_null());
}

}  // namespace
}  // namespace mw::sync
