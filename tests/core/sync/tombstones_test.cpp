// Notes deleted in the cloud while this device did not listen.

#include "core/sync/tombstones.hpp"

#include <gtest/gtest.h>

#include "core/security/uuid.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/core/sync/cloud_sync_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

// Each case puts notes in the cloud, has another device delete them, then calls
// apply_tombstones_from_cloud() and checks its count, the disk and the log. A file's fate depends
// on its mapping to this device, the sync base recorded for it and the note id it carries.
class Tombstones : public testing::CloudSync {
 protected:
  // Marks are process-wide state and would otherwise carry over into the next test.
  void TearDown() override { reset_syncing_notes(); }
  // A cloud note with a file of this device in step with it at `body`.
  std::string with_file(const std::string& name, const std::string& body) {
    const Note note = cloud_note(name, body);
    const fs::path path = projects / (name + ".md");
    test::write_file(path, note_file(note.id, body));
    map(note.id, path);
    // The base holds the hash of the body alone, taken from the same text that was written to
    // disk, so the file counts as unedited until a test rewrites it.
    EXPECT_TRUE(bases->record(note.id, {.cloud_version = 1, .body_hash = *body_hash_of(note_file(note.id, body))}));
    return note.id;
  }
  void tombstone(const std::string& id) { ASSERT_TRUE(other_device->soft_delete_note(id)); }
};

TEST_F(Tombstones, FilesOfNotesDeletedElsewhereGoAndAMissingOneCounts) {
  const std::string present = with_file("present", "a\n");
  const std::string gone = with_file("gone", "b\n");
  fs::remove(projects / "gone.md");
  const Note unmapped = cloud_note("unmapped", "c\n");
  test::write_file(projects / "keep.md", "kept\n");
  // Three tombstones, two counted: `present` is removed, `gone` has a mapping but its file is
  // already missing, and `unmapped` has neither mapping nor file here.
  for (const auto& id : {present, gone, unmapped.id}) tombstone(id);

  test::LogCapture log;
  EXPECT_EQ(apply_tombstones_from_cloud(context()), 2u);
  EXPECT_FALSE(fs::exists(projects / "present.md"));
  EXPECT_TRUE(fs::exists(projects / "keep.md"));
  EXPECT_EQ(log.lines_containing("Applied"),
            (std::vector<std::string>{"info Applied tombstones from cloud deleted=2 tombstones=3"}));
  // The already missing file is logged like the one that was really removed.
  EXPECT_EQ(log.lines_containing("Deleting local file").size(), 2u);
  EXPECT_FALSE(fs::exists(config_dir / "removed")) << "a file outside the daemon's notes folder was kept";
}

TEST_F(Tombstones, ANoteRemovedElsewhereWithEveryMappingLosesItsFileInTheNotesFolder) {
  // No path of this device to the note (lost, or never recorded): the
  // note's file is found by its id in the notes folder.
  const Note note = cloud_note("shared", "a\n");
  const fs::path file = config_dir / "notes" / "shared.md";
  test::write_file(file, note_file(note.id, "a\n"));
  // This record is what separates the two notes: `note` has a sync base on this device,
  // `never_synced` gets none, and only the first may lose its file.
  ASSERT_TRUE(bases->record(note.id, {.cloud_version = 1, .body_hash = *body_hash_of(note_file(note.id, "a\n"))}));
  const Note never_synced = cloud_note("stranger", "b\n");
  const fs::path stranger = config_dir / "notes" / "stranger.md";
  test::write_file(stranger, note_file(never_synced.id, "b\n"));
  // Unlike the soft delete in tombstone(), this removal takes the note's mappings with it, which
  // forces the search by id.
  ASSERT_TRUE(other_device->remove_note({.note_id = note.id}));
  ASSERT_TRUE(other_device->remove_note({.note_id = never_synced.id}));

  test::LogCapture log;
  EXPECT_EQ(apply_tombstones_from_cloud(context()), 1u);
  EXPECT_FALSE(fs::exists(file));
  // Its text stays in the daemon's removed folder, byte for byte.
  EXPECT_EQ(test::read_file(config_dir / "removed" / "shared.md"), note_file(note.id, "a\n"));
  EXPECT_EQ(log.lines_containing("info Moved the local file of note " + note.id + " to " +
                                 (config_dir / "removed" / "shared.md").string() + ": it was deleted in the cloud")
                .size(),
            1u)
      << log.text();
  EXPECT_TRUE(fs::exists(stranger)) << "a note this device never synced keeps its file";
}

TEST_F(Tombstones, AnEditMadeHereSinceTheLastSyncIsKeptAsAConflictCopy) {
  const std::string id = with_file("plan", "old\n");
  // The body now hashes differently from the recorded base "old\n", which makes it a local edit
  // that exists nowhere else.
  test::write_file(projects / "plan.md", note_file(id, "written offline\n"));
  tombstone(id);
  EXPECT_EQ(apply_tombstones_from_cloud(context()), 1u);
  EXPECT_FALSE(fs::exists(projects / "plan.md"));
  // The copy holds only the body; the metadata block with the deleted note's id is left out.
  EXPECT_EQ(test::read_file(projects / "plan.conflict.md"), "written offline\n");
}

TEST_F(Tombstones, AFileOfAnotherNoteOrADirectoryIsNotRemoved) {
  const std::string id = with_file("plan", "old\n");
  // The mapped path now holds a file whose block names a different id, so the tombstone for `id`
  // must not touch it.
  test::write_file(projects / "plan.md", note_file(security::generate_uuid_v7(), "another note\n"));
  const std::string dir_id = with_file("folder", "x\n");
  fs::remove(projects / "folder.md");
  // A directory at the mapped path cannot be deleted as a note file. It gives a warning and is not
  // counted, and the run still returns normally.
  fs::create_directory(projects / "folder.md");
  tombstone(id);
  tombstone(dir_id);
  test::LogCapture log;
  EXPECT_EQ(apply_tombstones_from_cloud(context()), 0u);
  EXPECT_TRUE(fs::exists(projects / "plan.md"));
  EXPECT_TRUE(fs::is_directory(projects / "folder.md"));
  EXPECT_EQ(log.lines_containing("Refusing to change").size(), 1u);
  // The logged path has its parent folder resolved, so the expected text uses the canonical form;
  // it would differ where the temporary folder is reached through a symlink.
  EXPECT_EQ(log.lines_containing("warning Failed to delete local file " + fs::canonical(projects).string() +
                                    "/folder.md for tombstoned note: ")
                .size(),
            1u)
      << log.text();
}

TEST_F(Tombstones, ARefusedQueryOrNoDeviceTouchesNothing) {
  const std::string id = with_file("plan", "old\n");
  tombstone(id);
  // The refusal hits the tombstone query itself, so no ids are known and no file may be touched.
  answer_next("GET", "notes", 404);
  {
    test::LogCapture log;
    EXPECT_EQ(apply_tombstones_from_cloud(context()), 0u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning Failed to fetch tombstoned notes: supabase: fetch tombstoned notes failed: "
                               "404 Not Found"}));
  }
  // The query now succeeds and lists the tombstone, but without a device id there are no mappings
  // to look up, so the run ends after that one request.
  client->set_current_device_id(std::nullopt);
  EXPECT_EQ(apply_tombstones_from_cloud(context()), 0u);
  EXPECT_TRUE(fs::exists(projects / "plan.md"));
  EXPECT_EQ(sent().back(), "GET notes?select=id&deleted_at=not.is.null") << "no mappings asked without a device";
}

}  // namespace
}  // namespace mw::sync
