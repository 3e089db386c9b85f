// Realtime events from the cloud into this device's files, against the
// emulator: this device's client and mappings are real; the events are made
// here, as the realtime client would hand them on.

#include "core/sync/realtime_events.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/uuid.hpp"
#include "core/sync/background_tasks.hpp"
#include "core/sync/note_paths.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/core/sync/cloud_sync_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;
namespace ev = supabase::realtime::events;
using supabase::realtime::NoteRecord;
using supabase::realtime::RealtimeEvent;

// Encryption, device and deletion time stay at the record's defaults; a test that needs one sets
// it on the returned record. The default version 2 is one above the version 1 that tracked()
// records as the base, so an update built from it is newer than what this device has.
NoteRecord record_of(std::string id, std::string name, std::optional<std::string> content, std::int64_t version = 2) {
  NoteRecord record;
  record.id = std::move(id);
  record.name = std::move(name);
  record.content = std::move(content);
  record.version_number = version;
  return record;
}

RealtimeEvent inserted(NoteRecord record) { return RealtimeEvent(ev::NoteInsert{std::move(record)}); }
// The flag beside the old record is false here, where the old record is filled in, and true in
// deleted(), where it holds nothing but the id.
RealtimeEvent updated(NoteRecord old, NoteRecord now) {
  return RealtimeEvent(ev::NoteUpdate{{std::move(old), false}, std::move(now)});
}
// The event names no title, text or path, so the handler has to find the file from the id alone.
RealtimeEvent deleted(std::string id) {
  NoteRecord old;
  old.id = std::move(id);
  return RealtimeEvent(ev::NoteDelete{{std::move(old), true}});
}

// Feeds hand-made events to the handler and looks at what they leave: files, the mapping, the
// recorded base, the syncing marks and the log. The marks are looked up by note id without any
// object passed in, so they are shared state that outlasts a fixture and is cleared around each
// test.
class RealtimeNotes : public testing::CloudSync {
 protected:
  void SetUp() override {
    CloudSync::SetUp();
    reset_syncing_notes();
    reset_background_tasks();
  }
  void TearDown() override { reset_syncing_notes(); }

  // The tests read files and log right after this call, so they count on the event's work being
  // finished when it returns.
  void handle(RealtimeEvent event) { handle_realtime_event(std::move(event), context()); }
  fs::path notes() { return config_dir / "notes"; }
  // A note of this device: its file in the projects root, mapped, in step
  // with the cloud at `body`.
  std::string tracked(const std::string& file_name, const std::string& body, const fs::path& folder = {}) {
    // The base recorded below is what later tells an untouched file from an edited one: version 1
    // and the hash of the text just written. A test that then overwrites the file without
    // recording a new base has made a local edit.
    const std::string id = security::generate_uuid_v7();
    file = (folder.empty() ? projects : folder) / file_name;
    test::write_file(file, note_file(id, body));
    map(id, file);
    EXPECT_TRUE(bases->record(id, {.cloud_version = 1, .body_hash = *body_hash_of(note_file(id, body))}));
    return id;
  }
  // The file of the latest tracked() call; a second call replaces it, so a test with two notes
  // must finish with the first one's path before tracking the next.
  fs::path file;
};

TEST_F(RealtimeNotes, AnInsertedNoteGetsAFileInTheNotesFolder) {
  // The note is created in the cloud first and the event is made with its id, so the lookup of the
  // mapping through the client further down concerns a note the cloud knows.
  const Note note = cloud_note("Plan", "# Plan\n");
  test::LogCapture log;
  handle(inserted(record_of(note.id, "Plan", "# Plan\n")));
  const fs::path made = notes() / "Plan.md";
  ASSERT_TRUE(fs::exists(made)) << log.text();
  EXPECT_TRUE(file_note::file_carries_note_id(made, note.id));
  EXPECT_TRUE(test::read_file(made).ends_with("# Plan\n"));
  // The mapping is compared in canonical form, because the path the test built may run through a
  // symbolic link and then differ in spelling from the stored one.
  EXPECT_EQ(get_local_path_for_note(*client, note.id, roots), fs::canonical(made));
  EXPECT_TRUE(is_note_syncing(note.id)) << "marked for five seconds after the write";
  EXPECT_FALSE(is_note_uploading(note.id)) << "as the cloud's change, not an upload";
  EXPECT_NE(log.text().find("info Materialized cloud note " + note.id + " to " + made.string()), std::string::npos);
}

TEST_F(RealtimeNotes, ALateInsertOfANoteWhoseFileIsHereMakesNoSecondFile) {
  const std::string id = tracked("plan.md", "mine\n");
  // The name and text match the tracked file, which lies in the projects root. A handler that went
  // by the event alone would write a second plan.md in the notes folder and point the mapping
  // there.
  handle(inserted(record_of(id, "plan", "mine\n")));
  EXPECT_TRUE(test::entry_names(notes()).empty());
  EXPECT_EQ(get_local_path_for_note(*client, id, roots), fs::canonical(file)) << "its mapping stays";
}

TEST_F(RealtimeNotes, SyncingEncryptedAndUnchangedNotesAreLeftAlone) {
  const std::string id = tracked("plan.md", "old\n");
  const std::string before = test::read_file(file);
  {
    // While the guard is open the note counts as being uploaded, so neither the update with new
    // text nor the insert may touch it.
    SyncingGuard guard(id);
    handle(updated(record_of(id, "plan", "old\n"), record_of(id, "plan", "new\n")));
    handle(inserted(record_of(id, "Other", "x")));
    guard.complete();
  }
  // Clears the mark the completed guard leaves behind. Without this the cases below would be
  // skipped for being fresh, and would prove nothing about encryption or unchanged text.
  reset_syncing_notes();
  // The old text and the new one differ, so the encryption flag is the reason left for leaving the
  // file alone: its plain text must not be replaced by ciphertext.
  auto encrypted = record_of(id, "plan", "ciphertext");
  encrypted.is_encrypted = true;
  handle(updated(record_of(id, "plan", "old\n"), std::move(encrypted)));
  // A new name with the same text is no reason to write: the file keeps both its name and its
  // bytes.
  handle(updated(record_of(id, "plan", "same"), record_of(id, "renamed", "same")));
  // Absent text on both sides counts as unchanged too, and must not be taken for an empty note
  // that would blank the file.
  handle(updated(record_of(id, "plan", std::nullopt), record_of(id, "plan", std::nullopt)));
  // This id has no mapping and no file, so a wrongly handled insert would show up as a new file in
  // the notes folder.
  auto encrypted_insert = record_of(security::generate_uuid_v7(), "Secret", "x");
  encrypted_insert.is_encrypted = true;
  handle(inserted(std::move(encrypted_insert)));
  EXPECT_EQ(test::read_file(file), before);
  EXPECT_EQ(test::entry_names(notes()), std::vector<std::string>{}) << "the uploading insert wrote nothing either";
}

TEST_F(RealtimeNotes, WhileItsUploadIsFreshOnlyThisDevicesOwnEchoIsSkipped) {
  const std::string id = tracked("plan.md", "old\n");
  // Completing the guard ends the upload but leaves the note marked for a while, the window in
  // which the cloud's echo of that upload arrives.
  SyncingGuard uploaded(id);
  uploaded.complete();
  // The echo's text differs from the file on purpose: if it were applied, the comparison below
  // would see "mine" in place of "old".
  auto echo = record_of(id, "plan", "mine\n");
  echo.last_device_id = device_id;
  handle(updated(record_of(id, "plan", "old\n"), std::move(echo)));
  EXPECT_EQ(test::read_file(file), note_file(id, "old\n"));

  // Same note, same window, but the record names another device. Skipping by the mark alone would
  // lose this change, so the device id has to decide.
  auto elsewhere = record_of(id, "plan", "theirs\n", 3);
  elsewhere.last_device_id = security::generate_uuid_v7();
  handle(updated(record_of(id, "plan", "old\n"), std::move(elsewhere)));
  EXPECT_EQ(test::read_file(file), note_file(id, "theirs\n"));
}

// The cloud's own metadata block goes; a block of the user's that opens the
// body stays in the body.
TEST_F(RealtimeNotes, AnUpdateKeepsTheFilesBlockAndDropsTheCloudsMetadataBlock) {
  // The first update carries a block with the `marblewick` key, which is taken off before the text
  // goes under the file's own block, leaving "newer". The second opens with a block that has just
  // a title, which is the user's text and is written whole as part of the body.
  const std::string id = tracked("plan.md", "old\n");
  handle(updated(record_of(id, "plan", "old\n"),
                 record_of(id, "plan", "---\nmarblewick:\n  enabled: true\n---\nnewer\n", 4)));
  EXPECT_EQ(test::read_file(file), note_file(id, "newer\n"));
  handle(updated(record_of(id, "plan", "newer\n", 4), record_of(id, "plan", "---\ntitle: cloud\n---\nnew\n", 5)));
  EXPECT_EQ(test::read_file(file), note_file(id, "---\ntitle: cloud\n---\nnew\n"));
  // The base has to follow each applied update, here from 1 over 4 to 5. If it stayed behind, the
  // file just written would look like a local edit at the next event.
  EXPECT_EQ(bases->base_of(id).value().value().cloud_version, 5);
  EXPECT_TRUE(is_note_syncing(id));
}

// Edited here while the cloud moved on: the edit stays beside the note as
// a conflict copy, the cloud's text comes in, and the note's later deletion
// takes only the note's file.
TEST_F(RealtimeNotes, AnEditMadeHereSurvivesAnUpdateAndADelete) {
  const std::string id = tracked("plan.md", "old\n");
  // Written without touching the base, so the file's hash no longer matches the recorded one. That
  // mismatch is what marks the text as an edit to be kept.
  test::write_file(file, note_file(id, "edited here\n"));
  handle(updated(record_of(id, "plan", "old\n"), record_of(id, "plan", "new\n")));
  EXPECT_EQ(test::read_file(file), note_file(id, "new\n"));
  // The copy holds the bare body without the note's block. It carries no note id, so nothing ties
  // it to the note when the deletion arrives.
  EXPECT_EQ(test::read_file(projects / "plan.conflict.md"), "edited here\n");

  // After the update the file equals its new base again, so the deletion may remove it; the edit
  // survives in the copy alone.
  handle(deleted(id));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(test::read_file(projects / "plan.conflict.md"), "edited here\n");
  EXPECT_EQ(test::entry_names(projects), (std::vector<std::string>{"plan.conflict.md"}));
}

TEST_F(RealtimeNotes, ARemovalThatTookEveryMappingStillRemovesTheFileInTheNotesFolder) {
  // The file is written by hand in the notes folder and the test maps it nowhere, unlike
  // tracked(). The base is still recorded, so the file is known to be unedited when the removal
  // comes.
  const Note note = cloud_note("shared", "a\n");
  const fs::path made = notes() / "shared.md";
  test::write_file(made, note_file(note.id, "a\n"));
  ASSERT_TRUE(bases->record(note.id, {.cloud_version = 1, .body_hash = *body_hash_of(note_file(note.id, "a\n"))}));
  // The removal is made in the cloud before the event is handled, so the handler can no longer
  // learn the path from a mapping there and has to find the file in the notes folder itself.
  ASSERT_TRUE(other_device->remove_note({.note_id = note.id}));
  auto removed = record_of(note.id, "shared", "a\n");
  removed.deleted_at = "2026-12-19T20:00:00Z";
  handle(updated(record_of(note.id, "shared", "a\n"), std::move(removed)));
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(RealtimeNotes, AMappingOutsideTheRootsOrToAnotherFileTouchesNothing) {
  // The mapping names a real file with the right id, so its place outside the roots is the one
  // thing wrong with it. A mapping comes from the cloud and must not be able to reach files the
  // user did not put under a root.
  const std::string outside_id = security::generate_uuid_v7();
  fs::create_directories(home / "elsewhere");
  const fs::path outside = home / "elsewhere" / "plan.md";
  test::write_file(outside, note_file(outside_id, "theirs\n"));
  map(outside_id, outside);
  handle(updated(record_of(outside_id, "plan", "old\n"), record_of(outside_id, "plan", "new\n")));
  handle(deleted(outside_id));
  EXPECT_EQ(test::read_file(outside), note_file(outside_id, "theirs\n"));
  EXPECT_TRUE(test::entry_names(notes()).empty()) << "a refused mapping is no reason for a second file";
  // A pointer with a count of zero gives an empty list of roots: with no root to lie under, even
  // an existing mapping yields no path.
  EXPECT_EQ(get_local_path_for_note(*client, outside_id, {&outside, 0}), std::nullopt);

  // The opposite case: the path lies in the projects root, but the file carries another note's id.
  // Place alone is not enough, or an update would overwrite that note and a deletion would remove
  // it.
  const std::string id = security::generate_uuid_v7();
  const fs::path other = projects / "other.md";
  const std::string other_text = note_file(security::generate_uuid_v7(), "another note\n");
  test::write_file(other, other_text);
  map(id, other);
  test::LogCapture log;
  handle(updated(record_of(id, "plan", "old\n"), record_of(id, "plan", "new\n")));
  handle(deleted(id));
  EXPECT_EQ(test::read_file(other), other_text);
  EXPECT_NE(log.text().find("warning Refusing to change " + fs::canonical(other).string() + " for note " + id +
                            ": the file does not carry that note id"),
            std::string::npos)
      << log.text();
}

TEST_F(RealtimeNotes, AnUnmappedNotesUpdateGivesItAFile) {
  const Note note = cloud_note("Later", "text\n");
  test::LogCapture log;
  // No file or mapping exists here, as for a note that was encrypted until now. The old record's
  // flag does not block the update, since the new record is the one whose text gets written; it
  // shows up in the log line instead.
  auto old = record_of(note.id, "Later", "");
  old.is_encrypted = true;
  handle(updated(std::move(old), record_of(note.id, "Later", "text\n")));
  EXPECT_TRUE(file_note::file_carries_note_id(notes() / "Later.md", note.id));
  EXPECT_NE(log.text().find("info Materialized previously-unmapped note " + note.id + " to " +
                            (notes() / "Later.md").string() + " (was_encrypted: true)"),
            std::string::npos)
      << log.text();
}

// A file under a root of the user's goes; one of the daemon's notes folder
// goes into the removed folder of its data directory, byte for byte.
TEST_F(RealtimeNotes, ADeleteRemovesTheNotesFileAndNothingElse) {
  // The user's root has to go first: both passes use the name plan.md, and the second leaves a
  // file in the removed folder, which would break the first pass's check that nothing was put
  // there.
  for (const bool daemons : {false, true}) {
    SCOPED_TRACE(daemons ? "the daemon's notes folder" : "a root of the user's");
    const fs::path folder = daemons ? notes() : projects;
    const std::string id = tracked("plan.md", "old\n", folder);
    const std::string text = test::read_file(file);
    // A neighbour without a note id in the same folder, to show that the deletion is limited to
    // the one file.
    test::write_file(folder / "keep.md", "unrelated\n");
    test::LogCapture log;
    handle(deleted(id));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(folder / "keep.md"));
    const fs::path kept = config_dir / "removed" / "plan.md";
    if (daemons) {
      EXPECT_EQ(test::read_file(kept), text);
      EXPECT_NE(log.text().find("info Moved the local file of note " + id + " to " + kept.string() +
                                ": it was deleted in the cloud"),
                std::string::npos)
          << log.text();
    } else {
      EXPECT_FALSE(fs::exists(kept));
      // The expected path is put together from the canonical folder and the name, since the file
      // is gone by now.
      EXPECT_NE(log.text().find("info Deleting local file " + fs::canonical(projects).string() +
                                "/plan.md for cloud-deleted note " + id),
                std::string::npos)
          << log.text();
    }
    handle(deleted(id));  // the file is gone already: no warning
    EXPECT_EQ(log.text().find("warning"), std::string::npos) << log.text();
  }
}

TEST_F(RealtimeNotes, ARemovalOnAnotherDeviceArrivesAsAnUpdateAndRemovesTheFile) {
  // A removal here is a change of `deleted_at` from unset to set, while name, text and version
  // stay the same. The handler must look at that field before it dismisses the event for unchanged
  // text.
  const std::string id = tracked("plan.md", "old\n");
  NoteRecord before = record_of(id, "plan", "old\n", 1);
  NoteRecord removed = before;
  removed.deleted_at = "2026-12-19T10:00:00+00:00";
  handle(updated(before, removed));
  EXPECT_FALSE(fs::exists(file));

  const std::string again = tracked("again.md", "text\n");
  NoteRecord gone = record_of(again, "again", "text\n", 1);
  gone.deleted_at = "2026-12-19T10:00:00+00:00";
  // Both records are already removed, so there is no step from present to removed. The file stays,
  // although the new record taken alone says the note is deleted.
  handle(updated(gone, gone));  // removed before and still removed: nothing new
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(RealtimeNotes, ANoteRestoredOnAnotherDeviceComesBackWithItsUnchangedText) {
  const std::string id = tracked("plan.md", "kept\n");
  // Text and version are the same before the removal, during it and after the restore. An update
  // with equal text is otherwise left alone, so the cleared deletion time is the one sign that the
  // file must be written again.
  NoteRecord removed = record_of(id, "plan", "kept\n", 2);
  removed.deleted_at = "2026-12-19T10:00:00+00:00";
  handle(updated(record_of(id, "plan", "kept\n", 2), removed));
  ASSERT_FALSE(fs::exists(file));

  test::LogCapture log;
  handle(updated(removed, record_of(id, "plan", "kept\n", 2)));
  // The file was in the projects root before, but comes back in the notes folder, like any note
  // without a file here, and the mapping has to move with it.
  const fs::path back = notes() / "plan.md";
  ASSERT_TRUE(file_note::file_carries_note_id(back, id)) << log.text();
  EXPECT_EQ(ParsedDocument::parse(test::read_file(back))->body, "kept\n");
  EXPECT_EQ(look_up_local_path(*client, id, roots).path, fs::canonical(back));
  EXPECT_NE(log.text().find("debug Note restored in cloud: plan"), std::string::npos) << log.text();

  // The same restore now finds the note's file in place. Writing it again under a free name would
  // leave two files with one id.
  handle(updated(removed, record_of(id, "plan", "kept\n", 2)));  // heard twice: still one file
  EXPECT_EQ(test::entry_names(notes()), (std::vector<std::string>{"plan.md"}));
}

// Adds labels made by the other device, and the events that link them to a note. A link carries
// ids while the file lists names, so the handler has to fetch each label from the cloud before it
// can write the name.
class RealtimeLabels : public RealtimeNotes {
 protected:
  // A failure is reported with EXPECT and an empty id is returned, because gtest's ASSERT macros
  // can be used only in functions that return void.
  std::string tag(const std::string& name) {
    auto made = other_device->add_tag({.name = name});
    EXPECT_TRUE(made) << made.error().display();
    return made ? made->id : "";
  }
  std::string workspace(const std::string& name) {
    auto made = other_device->add_workspace({.name = name});
    EXPECT_TRUE(made) << made.error().display();
    return made ? made->id : "";
  }
  // `added` picks between the insert and the delete event; both carry the same link, so a test can
  // undo one with the other by changing a single argument.
  static RealtimeEvent tag_link(bool added, std::string note, std::string tag) {
    supabase::realtime::NoteTagRecord link{.note_id = std::move(note), .tag_id = std::move(tag), .assigned_at = {}};
    if (added) return RealtimeEvent(ev::NoteTagInsert{std::move(link)});
    return RealtimeEvent(ev::NoteTagDelete{{std::move(link), false}});
  }
  static RealtimeEvent workspace_link(bool added, std::string note, std::string workspace) {
    supabase::realtime::NoteWorkspaceRecord link{
        .note_id = std::move(note), .workspace_id = std::move(workspace), .assigned_at = {}};
    if (added) return RealtimeEvent(ev::NoteWorkspaceInsert{std::move(link)});
    return RealtimeEvent(ev::NoteWorkspaceDelete{{std::move(link), false}});
  }
};

TEST_F(RealtimeLabels, LinksBecomeTheFilesTagsAndWorkspaces) {
  const std::string id = tracked("plan.md", "Body\n");
  const std::string urgent = tag("urgent");
  const std::string work = workspace("work");
  handle(tag_link(true, id, urgent));
  // The same link arrives twice on purpose: the tag must be listed once, not appended again.
  handle(tag_link(true, id, urgent));
  handle(workspace_link(true, id, work));
  auto document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document && document->frontmatter);
  EXPECT_EQ(document->frontmatter->marblewick.tags, std::vector<std::string>{"urgent"});
  EXPECT_EQ(document->frontmatter->marblewick.workspaces, std::vector<std::string>{"work"});
  EXPECT_EQ(document->body, "Body\n");

  // Removing the labels must empty the lists without losing the file's block, which is why the
  // test still asks for the frontmatter before it reads them.
  handle(tag_link(false, id, urgent));
  handle(workspace_link(false, id, work));
  document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document && document->frontmatter);
  EXPECT_TRUE(document->frontmatter->marblewick.tags.empty());
  EXPECT_TRUE(document->frontmatter->marblewick.workspaces.empty());
}

TEST_F(RealtimeLabels, AnUnknownLabelLeavesTheFileUnmarkedAndALinkIsRefused) {
  const std::string id = tracked("plan.md", "Body\n");
  const std::string before = test::read_file(file);
  test::LogCapture log;
  // A fresh id that no tag has, so fetching its name fails. The file must then stay as it was, and
  // the note must not be left marked as syncing for a write that never happened.
  const std::string missing = security::generate_uuid_v7();
  handle(tag_link(true, id, missing));
  EXPECT_EQ(test::read_file(file), before);
  EXPECT_FALSE(is_note_syncing(id));
  EXPECT_NE(log.text().find("warning Failed to fetch tag " + missing + ": "), std::string::npos) << log.text();

  // The target lies outside the projects folder and carries the right id, so the id check alone
  // would let the write through. Following the link would change a file outside the root through a
  // path that looks to be inside it.
  const std::string linked_id = security::generate_uuid_v7();
  test::write_file(home / "target.md", note_file(linked_id, "target\n"));
  fs::create_symlink(home / "target.md", projects / "link.md");
  map(linked_id, projects / "link.md");
  handle(tag_link(true, linked_id, tag("urgent")));
  EXPECT_EQ(test::read_file(home / "target.md"), note_file(linked_id, "target\n"));
}

// Adds nothing to the fixture but a name of its own for the tests of events that are judged by
// their log lines instead of by files.
class RealtimeStatus : public RealtimeNotes {};

// The connection warns of each lost connection itself, so an outage is one
// warning in the log; a loss of events is one too.
TEST_F(RealtimeStatus, TheConnectionsLossAndReturnAreInfoAndALossOfEventsWarns) {
  // The captured lines are compared as one whole list, level first, so an extra line, a missing
  // one or a changed order fails as surely as a wrong text.
  test::LogCapture log;
  handle(RealtimeEvent(ev::Disconnected{.reason = "closed"}));
  handle(RealtimeEvent(ev::Reconnected{.attempt = 2}));
  handle(RealtimeEvent(ev::FullSyncRequired{.reason = "queue full", .dropped_count = 7}));
  handle(RealtimeEvent(ev::Connected{}));
  const std::vector<std::string> expected{
      "info Realtime disconnected: closed",
      "info Realtime reconnected after 2 attempt(s), triggering sync",
      "warning Full sync required: queue full (7 events dropped)",
      "info Realtime connected",
  };
  EXPECT_EQ(log.lines(), expected);
}

// The connection logs each lost connection and failed attempt itself, as a
// warning when the network caused it: the daemon adds no second line at
// error for them, and keeps error for what the connection reports only here.
TEST_F(RealtimeStatus, ALostConnectionIsLoggedOnceByTheConnectionAndOtherErrorsHere) {
  // The level depends on the message text: the three about the connection go to debug, anything
  // else to error. The last case is such a message, about a frame one byte over its limit, 1048577
  // against 1048576.
  const std::pair<std::string, std::string> cases[] = {
      {"connection error", "debug Realtime error: connection error"},
      {"reconnection failed", "debug Realtime error: reconnection failed"},
      {"Reconnection timeout", "debug Realtime error: Reconnection timeout"},
      {"Message too large: 1048577 bytes (max 1048576)",
       "error Realtime error: Message too large: 1048577 bytes (max 1048576)"},
  };
  for (const auto& [message, logged] : cases) {
    // A new capture for each case, so that each message is held to exactly one line.
    test::LogCapture log;
    handle(RealtimeEvent(ev::Error{.message = message}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{logged}) << message;
  }
}

TEST_F(RealtimeStatus, MembershipAndOtherTablesAreOnlyLogged) {
  test::LogCapture log;
  // Without a name the line says "unknown" and keeps the id, so the team can still be told.
  handle(RealtimeEvent(ev::TeamMembershipLost{.team_id = "t1", .team_name = std::nullopt}));
  handle(RealtimeEvent(ev::TeamMembershipGained{.team_id = "t2", .team_name = "Ops"}));
  // A reconciliation that found no difference is silent: nine events are handled here and eight
  // lines are expected.
  handle(RealtimeEvent(ev::TeamMembershipReconciled{.lost_count = 0, .gained_count = 0}));
  handle(RealtimeEvent(ev::TeamMembershipReconciled{.lost_count = 1, .gained_count = 2}));
  // The record names no device, which the log line shows as "unknown".
  supabase::realtime::NoteVersionRecord version;
  version.note_id = "n";
  version.version_number = 4;
  handle(RealtimeEvent(ev::NoteVersionInsert{version}));
  supabase::realtime::ConflictRecord open;
  open.note_id = "n";
  supabase::realtime::ConflictRecord resolved = open;
  resolved.resolved = true;
  resolved.resolution = "KeepLocal";
  // The step from open to resolved is logged at info with its resolution. The next event has a
  // resolved record on both sides, so it is an ordinary change and goes to debug.
  handle(RealtimeEvent(ev::ConflictUpdate{{open, false}, resolved}));
  handle(RealtimeEvent(ev::ConflictUpdate{{resolved, false}, resolved}));
  supabase::realtime::DirectoryRecord directory;
  directory.name = "Projects";
  directory.parent_id = "root";
  handle(RealtimeEvent(ev::DirectoryInsert{directory}));
  // An event with no handling of its own ends in a trace line with the first root and the event's
  // printed form.
  handle(RealtimeEvent(ev::SubscriptionConfirmed{.topic = "realtime:x"}));
  const std::vector<std::string> expected{
      "warning Team membership lost: unknown (t1)",
      "info Team membership gained: Ops (t2)",
      "info Team membership reconciliation complete: 1 lost, 2 gained",
      "debug Version 4 created for note n by device unknown",
      "info Conflict resolved for note n: resolution=Some(\"KeepLocal\")",
      "debug Conflict updated for note n: resolved=true",
      "debug Directory created from cloud: Projects (parent: \"root\")",
      "trace Realtime event (root: " + roots.front().string() + "): SubscriptionConfirmed { topic: \"realtime:x\" }",
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST_F(RealtimeLabels, ALinkMadeElsewhereWhileThisDevicesUploadIsFreshReachesTheFile) {
  const std::string id = tracked("plan.md", "Body\n");
  const std::string urgent = tag("urgent");
  // Puts the note in the same fresh state as after an upload. The link events built here name no
  // device, so unlike a note update they cannot be told from an echo by their sender; skipping
  // them would lose a label added elsewhere.
  SyncingGuard uploaded(id);
  uploaded.complete();
  handle(tag_link(true, id, urgent));
  auto document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document && document->frontmatter);
  EXPECT_EQ(document->frontmatter->marblewick.tags, std::vector<std::string>{"urgent"});

  const std::string before = test::read_file(file);
  // Since an echo is not skipped, it has to be harmless: the tag is already listed, and the file
  // must stay the same byte for byte.
  handle(tag_link(true, id, urgent));
  EXPECT_EQ(test::read_file(file), before) << "the echo changes nothing";
}

}  // namespace
}  // namespace mw::sync
