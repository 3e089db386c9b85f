// A note's history through the application state: the core's snapshots,
// a restore that makes an old text the next version once (and reaches the
// editor only when nothing there is unsaved), the diff against the nearest
// older snapshot, conflicts listed and resolved, and every note listed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/encryption/account_key.hpp"
#include "core/encryption/key_file.hpp"
#include "core/security/integrity.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "tests/desktop/bridge_support/notebook_records.hpp"
#include "tests/desktop/state/open_note_text.hpp"
#include "tests/desktop/state/providers/notes_fixture.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/sealed_note.hpp"

namespace mw::test {
namespace versions_provider_tests {

// Helpers for reading a note's snapshots, shown text and conflicts. Those that return a value use
// EXPECT and fall back to an empty result, because GoogleTest's ASSERT macros can stand only in
// functions returning void; a test that depends on the value has to check it.
class VersionsProviderTest : public NotesProviderHome {
 protected:
  // Snapshots, restores and conflicts come from the core on this device, so these tests need no
  // cloud session.
  void SetUp() override { start_signed_out(); }

  // A note made with "first text" and then given "second text" and "third
  // text", each as a version of its own.
  models::Note three_drafts() {
    // The returned note is as it was made, before the two writes, so its version number is out of
    // date. Tests take the current number from stored_note instead.
    const models::Note note = note_in(root_id(), "History", "first text\n");
    write_text(note.id, "second text\n");
    write_text(note.id, "third text\n");
    return note;
  }

  // Gives the snapshot's whole text, id block included, which is why tests looking for a draft
  // search for a part of it or compare with an equally whole text.
  std::string snapshot_text(const std::string& note_id, std::int64_t number) {
    auto version = wait(state_->core().get_note_version(note_id, number));
    EXPECT_TRUE(version) << version.error().description();
    return version ? version->content : std::string();
  }
  // The newest snapshot holding `marker`.
  models::NoteVersionInfo snapshot_with(const std::string& note_id, const std::string& marker) {
    // The list runs from newest to oldest, so the first match is the newest one. Each step reads
    // the snapshot's text from the core, as the list entry carries only its details.
    for (const auto& version : provided(state_->note_history().fetch_versions(note_id))) {
      if (snapshot_text(note_id, version.version_number).find(marker) != std::string::npos) return version;
    }
    ADD_FAILURE() << "no snapshot holds " << marker;
    return {};
  }
  // Counts exact copies of the whole text, unlike snapshot_with, which looks for a part. A bare
  // "first text\n" would not match a snapshot that also holds the id block.
  std::size_t snapshots_holding(const std::string& note_id, const std::string& text) {
    std::size_t count = 0;
    for (const auto& version : provided(state_->note_history().fetch_versions(note_id))) {
      if (snapshot_text(note_id, version.version_number) == text) ++count;
    }
    return count;
  }
  // The text as the user sees it, without the id block that stored_text includes.
  std::string display_of(const std::string& note_id) {
    auto shown = wait(state_->core().get_display_content(note_id));
    EXPECT_TRUE(shown) << shown.error().description();
    return shown ? shown->display : std::string();
  }

  // A conflict of the note: a write over the version before its current
  // one, as another writer that read it then would make.
  std::string conflict_on(const models::Note& note, const std::string& local_body) {
    // Read afresh because the note passed in may be from before later writes. With the stored
    // version at 7, say, the write below claims to have read 6, which makes it stale.
    const ffi::FfiNote stored = stored_note(note.id);
    // The id block is added so that the local side is a complete stored text. If it is later kept,
    // the note still carries its id.
    auto written = wait(state_->core().update_note_content_versioned(
        note.id, state::ensure_note_id_metadata(local_body, note.id), stored.version_number - 1));
    EXPECT_TRUE(written) << written.error().description();
    if (!written) return {};
    // A stale write is a successful call whose answer is the Conflict alternative, not an error.
    // get_if gives null for any other alternative, and the caller then gets an empty id.
    const auto* conflict = std::get_if<ffi::FfiUpdateResult::Conflict>(&written->value);
    EXPECT_NE(conflict, nullptr) << "a write over an old version is a conflict";
    return conflict != nullptr ? conflict->conflict.id : std::string();
  }
};

TEST_F(VersionsProviderTest, FetchVersionsListsTheCoresSnapshots) {
  const models::Note note = three_drafts();
  const auto versions = provided(state_->note_history().fetch_versions(note.id));
  auto core_list = wait(state_->core().get_note_versions(note.id));
  ASSERT_TRUE(core_list) << core_list.error().description();
  // Equal sizes must be certain before the loop indexes both lists with one counter.
  ASSERT_EQ(versions.size(), core_list->size());
  ASSERT_GE(versions.size(), 3U);
  for (std::size_t i = 0; i < versions.size(); ++i) {
    // Each entry is compared whole with the core's own, converted, so a lost field or a changed
    // order fails.
    EXPECT_EQ(versions[i], bridge::to_model((*core_list)[i])) << "in the core's order";
    EXPECT_EQ(versions[i].note_id, note.id);
  }
  // A write keeps the text it replaces: the newest snapshot holds the text
  // the third draft replaced.
  EXPECT_NE(snapshot_text(note.id, versions.front().version_number).find("second text"), std::string::npos);

  // A note the core made and nobody wrote has no snapshot yet.
  auto bare = wait(state_->core().create_note(root_id(), "Bare", (config_dir() / "notes" / "Bare.md").string()));
  ASSERT_TRUE(bare) << bare.error().description();
  // No snapshots is an empty list and a success, not an error.
  EXPECT_TRUE(provided(state_->note_history().fetch_versions(bare->id)).empty());
}

TEST_F(VersionsProviderTest, RestoreMakesTheOldTextTheNextVersionOnce) {
  const models::Note note = three_drafts();
  const models::NoteVersionInfo first = snapshot_with(note.id, "first text");
  // Read before the restore, with its id block, so that the note's later text can be compared byte
  // for byte.
  const std::string first_text = snapshot_text(note.id, first.version_number);
  const std::size_t snapshots_before = provided(state_->note_history().fetch_versions(note.id)).size();
  const std::size_t copies_before = snapshots_holding(note.id, first_text);
  // The third argument of restore_version is the version the caller believes is current. The
  // restore goes through only while the note still stands at it.
  const std::int64_t version_before = stored_note(note.id).version_number;

  const models::Note restored =
      provided(state_->note_history().restore_version(note.id, first.version_number, version_before));
  // Going back in text still goes forward in number: the restored note gets the next version, not
  // the old one's number.
  EXPECT_EQ(restored.version_number, version_before + 1);
  EXPECT_EQ(restored, bridge::to_model(stored_note(note.id))) << "the note as stored after the restore";
  EXPECT_EQ(stored_text(note.id), first_text) << "the whole old text, its id block with it";
  EXPECT_EQ(display_of(note.id), "first text\n");
  // Two new snapshots: the third text, which the restore replaced, and the
  // restored text the restore answers with.
  EXPECT_EQ(provided(state_->note_history().fetch_versions(note.id)).size(), snapshots_before + 2);
  EXPECT_EQ(snapshots_holding(note.id, first_text), copies_before + 1);
  // The third draft was the note's current text and had no snapshot until the restore replaced it,
  // so exactly one copy must exist now.
  EXPECT_EQ(snapshots_holding(note.id, state::ensure_note_id_metadata("third text\n", note.id)), 1U);

  // A version the note does not have changes nothing.
  const auto error = refused(state_->note_history().restore_version(note.id, 999, version_before + 1));
  // The call above passes version_before + 1, the note's current version by then, so the refusal
  // is about the unknown 999 and not about a stale read. It must be reported as something other
  // than an internal error.
  EXPECT_NE(error.kind, models::MarblewickErrorKind::internal) << error.description();
  EXPECT_EQ(stored_note(note.id).version_number, version_before + 1);
  EXPECT_EQ(display_of(note.id), "first text\n");
}

// The editor's text had no snapshot of its own: the restore keeps it, and
// the newest version listed is the restored text the note now holds.
TEST_F(VersionsProviderTest, AfterARestoreTheNewestVersionIsWhatTheNoteHolds) {
  const models::Note note = three_drafts();
  open(note.id);
  // Saving through the editor makes this the note's current text. It is the text the restore is
  // about to replace.
  save_as_editor(*state_, "typed in the editor\n");
  // A failed save would leave the third draft in place, and the checks on the replaced text would
  // then test the wrong thing.
  ASSERT_FALSE(state_->error_message()) << *state_->error_message();
  const models::NoteVersionInfo first = snapshot_with(note.id, "first text");
  const std::string first_text = snapshot_text(note.id, first.version_number);

  (void)provided(
      state_->note_history().restore_version(note.id, first.version_number, stored_note(note.id).version_number));
  const auto versions = provided(state_->note_history().fetch_versions(note.id));
  // Guards the two index accesses below.
  ASSERT_GE(versions.size(), 2U);
  EXPECT_EQ(snapshot_text(note.id, versions[0].version_number), stored_text(note.id)) << "newest: what the note holds";
  EXPECT_EQ(snapshot_text(note.id, versions[0].version_number), first_text);
  // The order matters to a reader of the history: the restored text comes first, and directly
  // below it the text that it replaced.
  EXPECT_NE(snapshot_text(note.id, versions[1].version_number).find("typed in the editor"), std::string::npos)
      << "the replaced text, kept just before it";
  EXPECT_EQ(snapshots_holding(note.id, stored_text(note.id)), 2U) << "the first draft's and the restore's";
}

TEST_F(VersionsProviderTest, ARestoreOverAVersionTheNoteHasMovedOnFromChangesNothing) {
  const models::Note note = three_drafts();
  const models::NoteVersionInfo first = snapshot_with(note.id, "first text");
  // Taken before the other write, this is the number a view would still hold after showing its
  // list.
  const std::int64_t listed_newest = stored_note(note.id).version_number;
  // Another writer moves the note on after the list was read.
  write_text(note.id, "written elsewhere\n");
  const std::int64_t now = stored_note(note.id).version_number;
  // Without a real step forward the restore below would not be stale, and the test would prove
  // nothing.
  ASSERT_GT(now, listed_newest);
  const std::size_t snapshots_before = provided(state_->note_history().fetch_versions(note.id)).size();

  const auto error = refused(state_->note_history().restore_version(note.id, first.version_number, listed_newest));
  // The refusal has its own kind, so a view can tell that the note has moved on from other
  // failures.
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::conflictDetected) << error.description();
  EXPECT_EQ(stored_note(note.id).version_number, now);
  EXPECT_EQ(display_of(note.id), "written elsewhere\n");
  EXPECT_EQ(provided(state_->note_history().fetch_versions(note.id)).size(), snapshots_before);
  // This differs from a stale write of text, which conflict_on uses to record a conflict. A stale
  // restore has no new text to keep, as the old version is still in the history.
  EXPECT_TRUE(provided(state_->note_history().fetch_unresolved_conflicts()).empty()) << "a refusal leaves no conflict";
}

TEST_F(VersionsProviderTest, RestoringTheOpenNoteShowsItInTheEditor) {
  const models::Note note = three_drafts();
  // Opened before the restore, so that the editor holds the third draft and has something to be
  // replaced.
  open(note.id);
  const models::NoteVersionInfo first = snapshot_with(note.id, "first text");
  const models::Note restored = provided(
      state_->note_history().restore_version(note.id, first.version_number, stored_note(note.id).version_number));

  EXPECT_EQ(open_text(*state_), "first text\n");
  // The editor must take over the new version number along with the text. With the old number its
  // next save would count as a write over an older version and end in a conflict.
  EXPECT_EQ(state_->edited_note().known_version(), restored.version_number);
  EXPECT_FALSE(state_->has_unsaved_changes());
  // The editor saves over the restored version without a conflict.
  save_as_editor(*state_, "first text\nand more\n");
  // Shows the effect of the version check above: an ordinary save after the restore goes through.
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_EQ(display_of(note.id), "first text\nand more\n");
}

TEST_F(VersionsProviderTest, RestoringUnderUnsavedEditsKeepsThemAndTheirSaveConflicts) {
  const models::Note note = three_drafts();
  open(note.id);
  // Version and text are noted before the restore, to show afterwards that the editor still has
  // both.
  const std::optional<std::int64_t> read_version = state_->edited_note().known_version();
  const std::string read_text = open_text(*state_);
  // Only marks the editor as having unsaved edits. The typed text itself is handed over later, by
  // save_as_editor.
  state_->set_editor_has_unsaved_edits(true);
  ASSERT_TRUE(state_->has_unsaved_changes());

  const models::NoteVersionInfo first = snapshot_with(note.id, "first text");
  (void)provided(
      state_->note_history().restore_version(note.id, first.version_number, stored_note(note.id).version_number));
  EXPECT_EQ(open_text(*state_), read_text) << "the editor's typed text is not read over";
  // The old number has to stay with the old text. If it moved on to the restored version, the next
  // save would pass as up to date and silently replace the restore.
  EXPECT_EQ(state_->edited_note().known_version(), read_version);

  auto saved = save_as_editor(*state_, "typed, not saved\n");
  ASSERT_FALSE(saved) << "the save conflicts with the restore";
  // The save is refused as a conflict, and the check below finds it recorded, so the typed text
  // and the restored text both survive for the user to choose from.
  EXPECT_EQ(saved.error().kind, models::MarblewickErrorKind::conflictDetected);
  EXPECT_EQ(display_of(note.id), "first text\n") << "the restore was not written over";
  EXPECT_EQ(provided(state_->note_history().fetch_unresolved_conflicts()).size(), 1U);
}

// A version from before the note was sealed, restored into it: one save of
// the text sealed once, so one version on and, beside the replaced text,
// one snapshot of the restored text, which is the note's newest.
TEST_F(VersionsProviderTest, ASealedNoteTakesAnOlderPlainVersionAsOneSealedSave) {
  // The vault is set up first, but the note's first two texts are still stored in the clear; the
  // snapshot check below relies on that.
  ASSERT_TRUE(done(state_->vault().setup_encryption(SecretString("a long vault passphrase"))));
  const models::Note note = note_in(root_id(), "Sealed history", "first text\n");
  write_text(note.id, "second text\n");
  // Sealing and the third text go in together, so the third text must not appear readable in the
  // file.
  ASSERT_TRUE(seal_note(*state_, note.id, "third text\n"));
  const models::NoteVersionInfo first = snapshot_with(note.id, "first text");
  ASSERT_NE(snapshot_text(note.id, first.version_number).find("first text"), std::string::npos)
      << "a snapshot from before the sealing, in the clear";
  // The sealed bytes as they are in the file, read before the restore, to find that exact text
  // among the snapshots afterwards.
  const std::string replaced = read_file(file_of(note.id));
  ASSERT_EQ(replaced.find("third text"), std::string::npos) << "the file holds the sealed text";
  const std::size_t snapshots_before = provided(state_->note_history().fetch_versions(note.id)).size();
  // Whether the current sealed text already has a snapshot depends on how the sealing saved it.
  // The test accepts either and adjusts the expected count below.
  const bool replaced_kept_before = snapshots_holding(note.id, replaced) > 0;
  const std::int64_t version_before = stored_note(note.id).version_number;

  const models::Note restored =
      provided(state_->note_history().restore_version(note.id, first.version_number, version_before));
  EXPECT_EQ(restored.version_number, version_before + 1) << "one save";
  EXPECT_EQ(stored_note(note.id).version_number, version_before + 1);
  const std::string file = read_file(file_of(note.id));
  // The old version is plain, but the note is sealed now, so its text must be sealed before it
  // reaches the file.
  EXPECT_EQ(file.find("first text"), std::string::npos) << "the file stays sealed: " << file;
  EXPECT_EQ(display_of(note.id), "first text\n");
  const auto versions = provided(state_->note_history().fetch_versions(note.id));
  EXPECT_EQ(snapshots_holding(note.id, replaced), 1U) << "the replaced text, kept once";
  // With 4 snapshots before, the list grows to 5 if the replaced text already had one, since just
  // the restored text is added. Otherwise it grows to 6, with one for each text.
  EXPECT_EQ(versions.size(), snapshots_before + (replaced_kept_before ? 1 : 2)) << "and the restored text's";
  ASSERT_FALSE(versions.empty());
  // The snapshot holds the same sealed bytes as the file. A second sealing of the same text for
  // the snapshot would be expected to differ.
  EXPECT_EQ(snapshot_text(note.id, versions.front().version_number), file) << "newest: what the note holds";
  std::size_t sealed_restored = 0;
  for (const auto& version : versions) {
    // A snapshot counts if opening it once gives the restored text. Text sealed twice would open
    // to more sealed text and not count, and two separate saves would count as 2. The plain first
    // draft must not count either, which the expected 1 makes sure of.
    auto opened = wait(state_->core().decrypt_content(snapshot_text(note.id, version.version_number)));
    if (opened && opened->find("first text") != std::string::npos) ++sealed_restored;
  }
  EXPECT_EQ(sealed_restored, 1U) << "the restored text sealed once, not twice";
}

TEST_F(VersionsProviderTest, DiffComparesWithTheNearestOlderSnapshot) {
  const models::Note note = three_drafts();
  const auto versions = provided(state_->note_history().fetch_versions(note.id));
  ASSERT_GE(versions.size(), 3U);
  // Entries 0 and 1 are the two newest snapshots. They hold the second and the first draft,
  // because the third is still the note's current text and not yet a snapshot.
  const models::NoteVersionInfo& newest = versions[0];
  const models::NoteVersionInfo& before_newest = versions[1];

  // The view gives just the chosen snapshot's id and the note's. Finding the one to compare it
  // with is left to fetch_diff.
  const auto diff = provided(state_->note_history().fetch_diff(newest.id, note.id));
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->from_version, before_newest.version_number);
  EXPECT_EQ(diff->to_version, newest.version_number);
  auto core_diff =
      wait(state_->core().diff_note_versions(note.id, before_newest.version_number, newest.version_number));
  ASSERT_TRUE(core_diff) << core_diff.error().description();
  // The core's own diff between the same two numbers must come out equal, so nothing is lost in
  // the conversion.
  EXPECT_EQ(*diff, bridge::to_model(*core_diff));
  // The comparison runs from older to newer: the line of the newer snapshot is added and that of
  // the older one removed. Swapped arguments would turn the signs round.
  EXPECT_NE(diff->diff.find("+second text"), std::string::npos) << diff->diff;
  EXPECT_NE(diff->diff.find("-first text"), std::string::npos) << diff->diff;
  // One line each way: the id block is the same in both snapshots and must not count as a change.
  EXPECT_EQ(diff->additions, 1U);
  EXPECT_EQ(diff->deletions, 1U);

  // provided expects the request to succeed, and what is missing is the diff inside the answer.
  // Having nothing to compare is therefore not an error.
  EXPECT_FALSE(provided(state_->note_history().fetch_diff(versions.back().id, note.id)))
      << "the oldest has nothing to compare";
  // An unknown version id is also answered with no diff rather than with an error.
  EXPECT_FALSE(provided(state_->note_history().fetch_diff("0190a0a0-0000-7000-8000-00000000dead", note.id)));
  EXPECT_FALSE(provided(state_->note_history().fetch_diff(newest.id, "0190a0a0-0000-7000-8000-00000000beef")))
      << "a version id of another note is not this note's";
}

// Numbers need not follow each other: with the snapshots 2, 3 and 5 left
// (4 gone from the store), 5 is compared with 3.
TEST_F(VersionsProviderTest, TheNearestOlderNumberIsThePredecessorAcrossAGap) {
  const models::Note note = three_drafts();
  // Two more drafts, so that the numbers 4 and 5 exist; the check below makes sure of it.
  write_text(note.id, "fourth text\n");
  write_text(note.id, "fifth text\n");
  std::vector<std::int64_t> numbers;
  for (const auto& version : provided(state_->note_history().fetch_versions(note.id)))
    numbers.push_back(version.version_number);
  ASSERT_TRUE(std::ranges::find(numbers, 4) != numbers.end() && std::ranges::find(numbers, 5) != numbers.end());

  // Removes the record directly from the store, as the state offers no such step here. The history
  // is read through the state again afterwards.
  const auto forget = [&](std::int64_t number) { EXPECT_TRUE(remove_version_record(state_->core(), note.id, number)); };
  forget(4);
  // Everything below 2 goes as well, so that 2 becomes the oldest and the end of the list can be
  // checked too.
  for (const std::int64_t number : numbers) {
    if (number < 2) forget(number);
  }

  std::optional<models::NoteVersionInfo> fifth;
  std::optional<models::NoteVersionInfo> second;
  std::set<std::int64_t> left;
  // Read again after the removals, so the entries and their ids are those that are really left.
  for (const auto& version : provided(state_->note_history().fetch_versions(note.id))) {
    left.insert(version.version_number);
    if (version.version_number == 5) fifth = version;
    if (version.version_number == 2) second = version;
  }
  // Confirms the gap before it is used: with 4 still there, the expected 3 below would be wrong.
  ASSERT_TRUE(left.contains(2) && left.contains(3) && left.contains(5) && !left.contains(4)) << left.size();
  ASSERT_TRUE(fifth && second);

  const auto diff = provided(state_->note_history().fetch_diff(fifth->id, note.id));
  ASSERT_TRUE(diff);
  // Taking the number minus one would look for 4 and find nothing. The right answer is the highest
  // number left below 5, which is 3.
  EXPECT_EQ(diff->from_version, 3);
  EXPECT_EQ(diff->to_version, 5);
  // A std::set is sorted, so its first element is the lowest number left.
  if (left.begin() != left.end() && *left.begin() == 2) {
    EXPECT_FALSE(provided(state_->note_history().fetch_diff(second->id, note.id))) << "2 is the oldest left";
  }
}

// The core numbers snapshots one past its highest and prunes only the
// oldest, so its lists hold no gap in the middle; pruning leaves one at
// the start, where the oldest kept number has no number one below it.
TEST_F(VersionsProviderTest, TheOldestKeptSnapshotAfterPruningHasNoPredecessor) {
  const models::Note note = note_in(root_id(), "Long history", "text 0\n");
  // Together with "text 0" this makes 56 texts, enough for the core to prune. The check on the
  // oldest number below confirms that it did.
  for (int i = 1; i <= 55; ++i) write_text(note.id, "text " + std::to_string(i) + "\n");
  const auto versions = provided(state_->note_history().fetch_versions(note.id));
  ASSERT_GE(versions.size(), 2U);
  const models::NoteVersionInfo& oldest = versions.back();
  // The list ends with the oldest, so the entry before the last is the next newer one.
  const models::NoteVersionInfo& next = versions[versions.size() - 2];
  // With number 1 still there nothing would have been pruned, and this would be no more than the
  // ordinary oldest snapshot.
  ASSERT_GT(oldest.version_number, 1) << "pruning removed the first snapshots";

  // If the oldest kept were number 7, say, then 6 is gone and nothing lower remains, so there is
  // no diff and no error.
  EXPECT_FALSE(provided(state_->note_history().fetch_diff(oldest.id, note.id)));
  const auto diff = provided(state_->note_history().fetch_diff(next.id, note.id));
  ASSERT_TRUE(diff);
  // The second oldest must find the oldest kept one, which shows that pruning ends the chain there
  // and not one step earlier.
  EXPECT_EQ(diff->from_version, oldest.version_number);
  EXPECT_EQ(diff->to_version, next.version_number);
}

TEST_F(VersionsProviderTest, ConflictsAreListedAndResolvedAsChosen) {
  struct Case {
    const char* label;
    models::ConflictResolution resolution;
    // The text the note must show after the conflict is resolved this way.
    std::string kept;
  };
  const std::vector<Case> cases = {
      {"keepLocal", models::ConflictResolution::keepLocal, "the local side\n"},
      {"keepRemote", models::ConflictResolution::keepRemote, "the stored side\n"},
  };
  // Both rounds run in the same notebook, so the second also shows that the first left no conflict
  // behind.
  for (const auto& [label, resolution, kept] : cases) {
    SCOPED_TRACE(label);
    const models::Note note = note_in(root_id(), "Contested", "the base\n");
    // This write becomes the stored side. It also moves the note on, so that the version
    // conflict_on writes over is a real earlier one.
    write_text(note.id, "the stored side\n");
    const std::string conflict_id = conflict_on(note, "the local side\n");
    ASSERT_FALSE(conflict_id.empty());

    const auto listed = provided(state_->note_history().fetch_unresolved_conflicts());
    // Exactly one: a conflict left from the round before would make it two.
    ASSERT_EQ(listed.size(), 1U);
    EXPECT_EQ(listed[0].id, conflict_id);
    EXPECT_EQ(listed[0].note_id, note.id);
    // Until the user chooses, the note keeps the stored side and the local text waits in the
    // conflict.
    EXPECT_EQ(display_of(note.id), "the stored side\n") << "a conflict writes nothing";

    provided(state_->note_history().resolve_conflict(conflict_id, resolution));
    EXPECT_TRUE(provided(state_->note_history().fetch_unresolved_conflicts()).empty());
    EXPECT_EQ(display_of(note.id), kept);
    // Whichever side is kept, the stored text must still carry the note's id; the shown text above
    // could not reveal its loss.
    EXPECT_NE(stored_text(note.id).find(note.id), std::string::npos) << "the id block stays";
  }
  // An id that belongs to no conflict is refused, and by the check below not as an internal error.
  const auto error = refused(state_->note_history().resolve_conflict("0190a0a0-0000-7000-8000-00000000dead",
                                                                     models::ConflictResolution::keepLocal));
  EXPECT_NE(error.kind, models::MarblewickErrorKind::internal) << error.description();
}

TEST_F(VersionsProviderTest, AllNotesAreEveryNoteOfTheTreeInItsOrder) {
  // Notes at three depths, so a listing that stopped at the root or one folder down would miss
  // some.
  const models::Directory inner = folder(root_id(), "Inner");
  const models::Directory deeper = folder(inner.id, "Deeper");
  const models::Note top = note_in(root_id(), "Top", "T.\n");
  const models::Note middle = note_in(inner.id, "Middle", "M.\n");
  const models::Note bottom = note_in(deeper.id, "Bottom", "B.\n");

  std::vector<std::string> tree_notes;
  for (const auto& item : state_->tree_items()->rows()) {
    // The tree also has rows for folders. get_if gives null for them, so just the notes are
    // collected, in the order of the rows.
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value)) tree_notes.push_back(row->note.id);
  }
  std::vector<std::string> listed;
  for (const auto& note : provided(state_->teams().fetch_all_notes())) listed.push_back(note.id);
  // Order counts here: the list of all notes has to run as the tree does.
  EXPECT_EQ(listed, tree_notes);
  // Comparing the two lists alone would pass if both had lost the same note, so the three notes
  // made above are checked by id as well.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), (std::set<std::string>{top.id, middle.id, bottom.id}));
  // The core's search finds nothing for an empty text.
  EXPECT_TRUE(provided(state_->search_notes("")).empty());
}

// The same history with a cloud session, to check what a restore sends there.
class VersionsProviderPushTest : public NotesProviderHome {
 protected:
  void SetUp() override { start_signed_in(); }

  // A note pushed with "the old text\n", then again with "the newer text\n".
  models::Note pushed_twice(const std::string& name) {
    const models::Note note = note_in(root_id(), name, "the old text\n");
    // Waits until the first text is in the cloud and no push is running, so that the second write
    // is a push of its own and not joined with the first.
    EXPECT_TRUE(settle_until([&] { return cloud_note(note.id) != nullptr && pushes_idle(); }));
    write_text(note.id, "the newer text\n");
    // Pushed directly and waited for, so the newer text has been sent when the helper returns. The
    // push belongs to the sync session's current generation, which it is given here.
    wait(state_->note_pushes().push(note.id, state_->sync_session().generation()));
    return note;
  }
  // The number of the snapshot holding "the old text".
  std::optional<std::int64_t> old_text_snapshot(const std::string& note_id) {
    std::optional<std::int64_t> number;
    // The loop does not stop at a match, and the list runs from newest to oldest, so the oldest
    // matching snapshot wins. A snapshot that cannot be read is passed over, and without a match
    // the answer is empty.
    for (const auto& version : provided(state_->note_history().fetch_versions(note_id))) {
      auto snapshot = wait(state_->core().get_note_version(note_id, version.version_number));
      if (snapshot && snapshot->content.find("the old text") != std::string::npos) number = version.version_number;
    }
    return number;
  }
};

TEST_F(VersionsProviderPushTest, ARestoreIsPushed) {
  const models::Note note = pushed_twice("Pushed history");
  // The cloud must hold the newer text first. Otherwise the old text found later could be left
  // from the first push and would say nothing about the restore.
  ASSERT_NE(text_of(cloud_note(note.id), "content").find("the newer text"), std::string::npos);

  const std::optional<std::int64_t> old_number = old_text_snapshot(note.id);
  ASSERT_TRUE(old_number);
  (void)provided(state_->note_history().restore_version(note.id, *old_number, stored_note(note.id).version_number));
  EXPECT_TRUE(settle_until([&] {
    // Both conditions are needed: the text has arrived, and no push is still running that could
    // change the row or the queue during the checks below.
    return text_of(cloud_note(note.id), "content").find("the old text") != std::string::npos && pushes_idle();
  })) << cloud_note(note.id).dump();
  // A push that went through leaves nothing queued to be sent again.
  EXPECT_FALSE(state_->push_queues().notes().contains(note.id));
  EXPECT_EQ(text_of(cloud_note(note.id), "content_hash"),
            security::compute_content_hash(text_of(cloud_note(note.id), "content")))
      << "the cloud's hash is of the text it holds";
}

// Sealed in the cloud, the restored text goes up sealed with the key's
// hash of it, as every push of the note sends it.
TEST_F(VersionsProviderPushTest, ARestoreOfASealedNoteGoesUpWithTheKeysHashOfTheRestoredText) {
  constexpr const char* passphrase = "a long vault passphrase";
  // Set up before the note is made, so that its pushes are sealed from the first one on.
  ASSERT_TRUE(done(state_->vault().setup_encryption(SecretString(passphrase))));
  const models::Note note = pushed_twice("Sealed pushed history");
  // Makes sure the row really is sealed; a plain one would turn this into the test above.
  ASSERT_EQ(cloud_note(note.id)["is_encrypted"], true);

  const std::optional<std::int64_t> old_number = old_text_snapshot(note.id);
  ASSERT_TRUE(old_number);
  (void)provided(state_->note_history().restore_version(note.id, *old_number, stored_note(note.id).version_number));
  // The cloud's text is sealed, so it has to be opened before it can be compared. Text that does
  // not open counts as empty, and the waiting below simply goes on.
  const auto opened_in_cloud = [&] {
    auto opened = wait(state_->core().decrypt_content(text_of(cloud_note(note.id), "content")));
    return opened ? *opened : std::string();
  };
  ASSERT_TRUE(settle_until([&] { return opened_in_cloud() == "the old text\n" && pushes_idle(); }))
      << cloud_note(note.id).dump();
  // The key is read from its file with the passphrase, apart from the state, so the expected hash
  // does not come from the code that sent it.
  auto key =
      encryption::KeyFileManager::unlock(*encryption::KeyFileManager::default_path(paths()), SecretString(passphrase));
  ASSERT_TRUE(key) << key.error().display();
  // For a sealed note the hash is made with the key over the readable text, while the plain note's
  // above is a hash of the very content the cloud holds.
  EXPECT_EQ(text_of(cloud_note(note.id), "content_hash"), encryption::keyed_content_hash(*key, "the old text\n"));
}

}  // namespace versions_provider_tests
}  // namespace mw::test
