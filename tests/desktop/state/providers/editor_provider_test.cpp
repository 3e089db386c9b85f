// The editor's note through the application state, over the real core in a
// temporary home: read and shown without its metadata block, saved over
// the version the editor read, a newer version from device B refused as a
// conflict (B's text kept in the cloud) while one that this device's own
// push left with the same text is written over, the in-flight mark and the
// one debounced push of a burst of saves, and a sealed note never shown or
// written as anything but what the vault allows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/sealed_note.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/files.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace editor_provider_tests {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;

constexpr const char* conflict_text = "A conflict was detected. Another device modified this note.";

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EditorProviderTest : public SyncHome {
 protected:
  // What the editor does on opening: the note, its display text and the
  // version it will save over.
  struct Opened {
    models::Note note;
    models::DisplayContent shown;
  };
  Opened open_in_editor(const std::string& id) {
    return Opened{provided(state_->load_note(id)), provided(state_->display_content(id))};
  }
  // What the editor does on Save: one call writing the text over
  // `version`, which showed `base`, the block it hid put back.
  state::ProviderResult<std::int64_t> save(const std::string& id, const std::string& display, std::int64_t version,
                                           const std::string& base) {
    return wait(state_->save_content(id, display, version, base, false, true));
  }

  std::size_t version_count(const std::string& id) {
    auto versions = wait(state_->core().get_note_versions(id));
    EXPECT_TRUE(versions) << versions.error().description();
    return versions ? versions->size() : 0;
  }
  std::string stored_text(const std::string& id) {
    auto text = wait(state_->core().get_note_content(id));
    return text ? *text : "<unreadable: " + text.error().description() + ">";
  }
  std::int64_t stored_version(const std::string& id) {
    auto note = wait(state_->core().get_note(id));
    EXPECT_TRUE(note) << note.error().description();
    return note ? note->version_number : -1;
  }

  models::Note new_local_note() {
    auto created = wait(state_->create_untitled_note(root_id()));
    EXPECT_TRUE(created) << created.error().description();
    return created ? *created : models::Note{};
  }

  // B takes the cloud's notes, appends `line` to the note and pushes it.
  void b_writes(const std::string& note_id, const std::string& line) {
    CloudDevice& b = device_b();
    auto pulled = wait(b.core.pull_all_notes_from_cloud());
    ASSERT_TRUE(pulled) << pulled.error().description();
    auto text = wait(b.core.get_note_content(note_id));
    ASSERT_TRUE(text) << text.error().description();
    ASSERT_TRUE(wait(b.core.update_note_content(note_id, *text + line)));
    auto pushed = wait(b.core.sync_note_to_cloud(note_id));
    ASSERT_TRUE(pushed) << pushed.error().description();
    ASSERT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value));
  }
  std::string cloud_text(const std::string& note_id) {
    const auto row = cloud_note(note_id);
    return row.is_null() ? "<no row>" : row["content"].get<std::string>();
  }

  std::vector<ffi::FfiConflictInfo> unresolved_conflicts() {
    auto listed = wait(state_->core().get_unresolved_conflicts());
    EXPECT_TRUE(listed) << listed.error().description();
    return listed ? *listed : std::vector<ffi::FfiConflictInfo>{};
  }

  // The editor read the note at `read_version` showing `shown`; then a push
  // of this device's own moved the version and left the text. A line typed
  // at the end is saved over the version the push left, no conflict, and
  // pushed in turn.
  void expect_saved_over_own_push(const std::string& id, std::int64_t read_version, const std::string& shown) {
    ASSERT_TRUE(settle_until([&] { return cloud_note(id) != nullptr && pushes_idle(); }));
    const std::int64_t pushed_version = stored_version(id);
    ASSERT_NE(pushed_version, read_version) << "the push moved the version";
    ASSERT_EQ(provided(state_->display_content(id)).display, shown) << "and left the text";

    const int waits = sleeper_.started();
    auto saved = save(id, shown + "Plans for the launch.\n", read_version, shown);
    ASSERT_TRUE(saved) << saved.error().description();
    EXPECT_EQ(*saved, stored_version(id));
    EXPECT_GT(*saved, pushed_version);
    EXPECT_TRUE(holds(stored_text(id), shown + "Plans for the launch.\n")) << stored_text(id);
    EXPECT_TRUE(unresolved_conflicts().empty());
    let_debounced_push_run(waits);
    EXPECT_TRUE(holds(cloud_text(id), "Plans for the launch.")) << cloud_text(id);
    EXPECT_FALSE(state_->show_conflict_resolution_ui());
    EXPECT_TRUE(unresolved_conflicts().empty());
  }

  // Moves the clock past the push's debounce once its wait has started,
  // then lets the push run to its end.
  void let_debounced_push_run(int waits_before) {
    ASSERT_TRUE(settle_until([&] { return sleeper_.started() > waits_before; })) << "no debounce wait started";
    // The cancelled debounces' waits may start late on their pool threads
    // and count too; a wait that starts after the clock moved never ends,
    // so the clock moves once more when the push has not come.
    settle();
    const auto pushed = [&] { return state_->note_pushes().none_debounced() && pushes_idle(); };
    advance(600ms);
    if (!settle_until(pushed, 3000ms)) advance(600ms);
    ASSERT_TRUE(settle_until(pushed));
  }
};

TEST_F(EditorProviderTest, TheEditorReadsTheNoteWithoutItsBlockAndPutsTheBlockBack) {
  start_signed_out();
  const models::Note created = new_local_note();
  const Opened opened = open_in_editor(created.id);
  EXPECT_EQ(opened.note.id, created.id);
  EXPECT_EQ(opened.note.version_number, stored_version(created.id));

  // The four fields as the core reads them.
  auto core_shown = wait(state_->core().get_display_content(created.id));
  ASSERT_TRUE(core_shown) << core_shown.error().description();
  EXPECT_EQ(opened.shown, bridge::to_model(*core_shown));
  EXPECT_TRUE(opened.shown.was_hidden);
  EXPECT_FALSE(holds(opened.shown.display, created.id)) << "the id block is hidden: " << opened.shown.display;

  const std::string full = provided(state_->restore_content(created.id, opened.shown.display + "An edit.\n"));
  EXPECT_TRUE(holds(full, created.id)) << "the block is back: " << full;
  EXPECT_TRUE(holds(full, "An edit.\n")) << full;
  EXPECT_EQ(stored_text(created.id).find("An edit."), std::string::npos) << "putting the block back writes nothing";
}

TEST_F(EditorProviderTest, TwoSavesInARowEachOverTheVersionTheLastOneReturned) {
  start_signed_out();
  const models::Note created = new_local_note();
  wait(state_->open_note(created.id));
  ASSERT_EQ(state_->selected_note_id(), created.id);
  const Opened opened = open_in_editor(created.id);

  auto first = save(created.id, opened.shown.display + "first\n", opened.note.version_number, opened.shown.display);
  ASSERT_TRUE(first) << first.error().description();
  EXPECT_GT(*first, opened.note.version_number);
  EXPECT_EQ(*first, stored_version(created.id));
  EXPECT_EQ(state_->edited_note().known_version(), *first) << "the open note's version follows the save";

  auto second = save(created.id, opened.shown.display + "first\nsecond\n", *first, opened.shown.display + "first\n");
  ASSERT_TRUE(second) << second.error().description();
  EXPECT_GT(*second, *first);
  EXPECT_EQ(*second, stored_version(created.id));
  EXPECT_EQ(state_->edited_note().known_version(), *second);
  EXPECT_TRUE(holds(stored_text(created.id), "first\nsecond\n")) << stored_text(created.id);
  EXPECT_TRUE(holds(stored_text(created.id), created.id)) << "the id block kept";
}

TEST_F(EditorProviderTest, ASaveOfANoteNotOpenLeavesTheOpenNotesVersionAlone) {
  start_signed_out();
  const models::Note open = new_local_note();
  const models::Note other = new_local_note();
  wait(state_->open_note(open.id));
  const auto before = state_->edited_note().known_version();
  ASSERT_TRUE(before);
  const Opened opened = open_in_editor(other.id);
  ASSERT_TRUE(save(other.id, opened.shown.display + "elsewhere\n", opened.note.version_number, opened.shown.display));
  EXPECT_EQ(state_->edited_note().known_version(), before);
}

TEST_F(EditorProviderTest, SignedOutASaveWritesTheFileLeavesNoMarkAndPushesNothing) {
  start_signed_out();
  const models::Note created = new_local_note();
  const Opened opened = open_in_editor(created.id);
  ASSERT_TRUE(
      save(created.id, opened.shown.display + "offline edit\n", opened.note.version_number, opened.shown.display));
  EXPECT_TRUE(holds(stored_text(created.id), "offline edit\n"));
  EXPECT_TRUE(state_->note_pushes().none_debounced()) << "no push scheduled";
  advance(1s);
  settle();
  EXPECT_TRUE(rest_requests().empty()) << "nothing reached the cloud: " << rest_requests().front();
}

TEST_F(EditorProviderTest, AnUncheckedSaveWritesAndAnswersTheVersionReadBack) {
  start_signed_out();
  const models::Note created = new_local_note();
  const Opened opened = open_in_editor(created.id);
  const std::string full = provided(state_->restore_content(created.id, opened.shown.display + "forced\n"));
  // No version known: the unchecked write needs none.
  auto written = wait(state_->save_content(created.id, full, 0, std::nullopt, true, false));
  ASSERT_TRUE(written) << written.error().description();
  EXPECT_EQ(*written, stored_version(created.id));
  EXPECT_GT(*written, opened.note.version_number);
  EXPECT_TRUE(holds(stored_text(created.id), "forced\n"));
}

TEST_F(EditorProviderTest, AnEditorWithoutAVersionNeverWrites) {
  start_signed_out();
  // A load that failed leaves the editor with no note and version 0.
  const std::string unknown = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  EXPECT_NE(refused(state_->load_note(unknown)).kind, Kind::internal);
  refused(state_->display_content(unknown));
  const models::Note created = new_local_note();
  const std::string before = stored_text(created.id);
  const std::int64_t version = stored_version(created.id);

  for (const std::string& id : {unknown, created.id}) {
    for (const std::int64_t bad : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
      SCOPED_TRACE(id + " at version " + std::to_string(bad));
      const auto error = refused(state_->save_content(id, "# Written over\n", bad, std::string(), false, false));
      EXPECT_EQ(error.kind, Kind::validation) << error.description();
    }
  }
  EXPECT_EQ(stored_text(created.id), before);
  EXPECT_EQ(stored_version(created.id), version);
  EXPECT_FALSE(wait(state_->core().get_note(unknown))) << "no note was made for the unknown id";
  // An unknown id with a version: the core's refusal, nothing made.
  const auto error = refused(state_->save_content(unknown, "# Written over\n", 3, std::nullopt, false, false));
  EXPECT_NE(error.kind, Kind::conflictDetected) << error.description();
  EXPECT_FALSE(wait(state_->core().get_note(unknown)));
}

TEST_F(EditorProviderTest, DeviceBsNewerVersionMakesTheSaveAConflictAndTheCloudKeepsBsText) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  const Opened opened = open_in_editor(note.id);

  b_writes(note.id, "written on B\n");
  ASSERT_TRUE(holds(cloud_text(note.id), "written on B")) << cloud_text(note.id);
  wait(state_->sync_now());
  ASSERT_GT(stored_version(note.id), opened.note.version_number) << "A pulled B's version";

  // The text A's edits started from is not what B's version shows.
  auto saved = save(note.id, opened.shown.display + "typed on A\n", opened.note.version_number, opened.shown.display);
  ASSERT_FALSE(saved) << "the save went over B's version";
  EXPECT_EQ(saved.error().kind, Kind::conflictDetected);
  EXPECT_EQ(saved.error().description(), conflict_text);
  EXPECT_TRUE(state_->note_pushes().none_debounced()) << "a refused save pushes nothing";

  // The conflict the error names is the core's record of A's text, for
  // the conflict view.
  auto conflict = wait(state_->core().get_conflict(saved.error().payload));
  ASSERT_TRUE(conflict) << conflict.error().description();
  EXPECT_EQ(conflict->note_id, note.id);
  EXPECT_TRUE(holds(conflict->local_content, "typed on A")) << conflict->local_content;

  EXPECT_FALSE(holds(stored_text(note.id), "typed on A")) << stored_text(note.id);
  EXPECT_TRUE(holds(cloud_text(note.id), "written on B")) << cloud_text(note.id);
  EXPECT_FALSE(holds(cloud_text(note.id), "typed on A")) << cloud_text(note.id);
  // Nor later, once anything due has run.
  advance(1s);
  ASSERT_TRUE(settle_until([&] { return pushes_idle() && state_->note_pushes().none_debounced(); }));
  settle();
  EXPECT_TRUE(holds(cloud_text(note.id), "written on B")) << cloud_text(note.id);
  EXPECT_FALSE(holds(cloud_text(note.id), "typed on A")) << cloud_text(note.id);
}

TEST_F(EditorProviderTest, ANoteMadeWhileConnectedIsSavedOverTheVersionItsFirstPushLeft) {
  start_signed_in();
  // As New Note does: made, and opened at once while its first push runs.
  auto created = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(created) << created.error().description();
  const std::string shown = provided(state_->display_content(created->id)).display;
  expect_saved_over_own_push(created->id, created->version_number, shown);
}

TEST_F(EditorProviderTest, ANoteWhoseSyncIsSwitchedOnIsSavedOverTheVersionThatPushLeft) {
  start_signed_out();
  const models::Note note = new_local_note();
  ASSERT_FALSE(provided(state_->set_note_sync(note.id, false)));
  connect_state();
  const Opened opened = open_in_editor(note.id);
  // The switch rewrites the note's hidden block, and its push makes the
  // cloud's copy.
  ASSERT_TRUE(provided(state_->set_note_sync(note.id, true)));
  expect_saved_over_own_push(note.id, opened.note.version_number, opened.shown.display);
}

TEST_F(EditorProviderTest, WithoutAPullTheLocalSaveSucceedsAndItsPushLeavesBsTextInTheCloud) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  const Opened opened = open_in_editor(note.id);
  b_writes(note.id, "written on B\n");

  const int waits = sleeper_.started();
  auto saved = save(note.id, opened.shown.display + "typed on A\n", opened.note.version_number, opened.shown.display);
  ASSERT_TRUE(saved) << "A has not seen B's version: " << saved.error().description();
  let_debounced_push_run(waits);

  EXPECT_TRUE(holds(cloud_text(note.id), "written on B")) << cloud_text(note.id);
  EXPECT_FALSE(holds(cloud_text(note.id), "typed on A")) << cloud_text(note.id);
  EXPECT_TRUE(holds(stored_text(note.id), "typed on A")) << "A's edit stays on A";
  EXPECT_TRUE(state_->show_conflict_resolution_ui()) << "the push's conflict is shown";
}

TEST_F(EditorProviderTest, SavesWithinTheDebounceMakeOnePushAndTheOpenNoteFollowsIt) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  wait(state_->open_note(note.id));
  const Opened opened = open_in_editor(note.id);
  const std::size_t pushes_before = push_attempts(note.id);

  std::int64_t version = opened.note.version_number;
  std::string text = opened.shown.display;
  int waits = 0;
  for (const char* line : {"one\n", "two\n", "three\n"}) {
    const std::string base = text;
    text += line;
    waits = sleeper_.started();
    auto saved = save(note.id, text, version, base);
    ASSERT_TRUE(saved) << saved.error().description();
    version = *saved;
    EXPECT_EQ(push_attempts(note.id), pushes_before) << "nothing pushed within the debounce";
  }
  let_debounced_push_run(waits);

  EXPECT_EQ(push_attempts(note.id), pushes_before + 1) << "one push for the burst";
  EXPECT_TRUE(holds(cloud_text(note.id), "one\ntwo\nthree\n")) << cloud_text(note.id);
  // The editor's next save goes over what the push left, as the open note
  // knows it.
  ASSERT_TRUE(state_->edited_note().known_version());
  EXPECT_EQ(*state_->edited_note().known_version(), stored_version(note.id));
  auto next = save(note.id, text + "four\n", *state_->edited_note().known_version(), text);
  EXPECT_TRUE(next) << next.error().description();
}

// A note whose file another program deleted opens with the newest text its
// version history keeps, shown without its block, which the editor can write
// as the file again; with the file there, or no history at all, there is
// nothing or an empty text to offer.
TEST_F(EditorProviderTest, ANoteWhoseFileWasDeletedOutsideOpensWithTheNewestTextItsHistoryKeeps) {
  start_signed_out();
  const models::Note note = new_local_note();
  const Opened opened = open_in_editor(note.id);
  auto first = save(note.id, opened.shown.display + "first\n", opened.note.version_number, opened.shown.display);
  ASSERT_TRUE(first) << first.error().description();
  auto second = save(note.id, opened.shown.display + "first\nsecond\n", *first, opened.shown.display + "first\n");
  ASSERT_TRUE(second) << second.error().description();
  EXPECT_FALSE(provided(state_->deleted_file_text(note.id))) << "the file is there";

  const std::filesystem::path file = *state_->notes_folder() / (note.name + ".md");
  ASSERT_TRUE(std::filesystem::remove(file));
  EXPECT_EQ(refused(state_->display_content(note.id)).kind, Kind::notFound);
  const auto kept = provided(state_->deleted_file_text(note.id));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->display, opened.shown.display + "first\n") << "the text the last save replaced";
  EXPECT_FALSE(holds(kept->display, note.id)) << "the id block is hidden: " << kept->display;

  wait(state_->open_note(note.id));
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_EQ(state_->selected_note_id(), note.id);
  EXPECT_TRUE(state_->can_save());
  EXPECT_EQ(open_text(*state_), kept->display);
  EXPECT_FALSE(state_->has_unsaved_changes());

  // Written as the note's file again, under the note's id.
  auto anew = wait(state_->save_content(note.id, kept->display, *second, std::nullopt, true, false));
  ASSERT_TRUE(anew) << anew.error().description();
  EXPECT_TRUE(holds(read_file(file), note.id)) << read_file(file);
  EXPECT_TRUE(read_file(file).ends_with(kept->display)) << read_file(file);
  EXPECT_FALSE(provided(state_->deleted_file_text(note.id)));

  // A note never saved keeps no text in its history: an empty one is offered.
  const models::Note fresh = new_local_note();
  ASSERT_TRUE(std::filesystem::remove(*state_->notes_folder() / (fresh.name + ".md")));
  const auto none_kept = provided(state_->deleted_file_text(fresh.id));
  ASSERT_TRUE(none_kept);
  EXPECT_EQ(none_kept->display, "");
}

// A file copied, then the original renamed or moved: two files carry the
// note's id and the core reads and writes the note in neither. That is not
// a deleted file, wherever the two lie: nothing is offered from the
// history, a save writes nothing, the two are named, the note opens to ask
// which is its file, and once chosen, that file is the note's.
TEST_F(EditorProviderTest, TwoFilesCarryingTheNotesIdAreNamedNeverTakenForADeletedFile) {
  start_signed_out();
  const std::filesystem::path folder = *state_->notes_folder();
  const struct {
    const char* what;
    std::filesystem::path copy_folder;
    std::filesystem::path moved_folder;
  } layouts[] = {
      {"beside its place", folder, folder},
      {"in two other folders, one a sub-folder with a comma", folder / "Elsewhere", folder / "Archive" / "2026, old"},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.what);
    const models::Note note = new_local_note();
    const Opened opened = open_in_editor(note.id);
    auto saved = save(note.id, opened.shown.display + "the plan\n", opened.note.version_number, opened.shown.display);
    ASSERT_TRUE(saved) << saved.error().description();
    const std::filesystem::path file = folder / (note.name + ".md");
    const std::filesystem::path copy = layout.copy_folder / (note.name + " copy.md");
    const std::filesystem::path moved = layout.moved_folder / (note.name + " renamed.md");
    std::filesystem::create_directories(layout.copy_folder);
    std::filesystem::create_directories(layout.moved_folder);
    std::filesystem::copy_file(file, copy);
    std::filesystem::rename(file, moved);
    const std::string copy_text = read_file(copy);
    const std::size_t versions_before = version_count(note.id);

    EXPECT_EQ(refused(state_->display_content(note.id)).kind, Kind::notFound);
    EXPECT_FALSE(provided(state_->deleted_file_text(note.id))) << "not deleted: nothing offered from the history";
    const std::string typed = opened.shown.display + "the plan\n";
    const auto refused_save = save(note.id, typed + "more\n", *saved, typed);
    ASSERT_FALSE(refused_save);
    EXPECT_EQ(refused_save.error().kind, Kind::notFound);
    state::NoteFileFound found = provided(state_->note_file(note.id));
    EXPECT_FALSE(found.file);
    std::ranges::sort(found.claimants);
    std::vector<std::string> both{copy.string(), moved.string()};
    std::ranges::sort(both);
    EXPECT_EQ(found.claimants, both);
    EXPECT_EQ(read_file(copy), copy_text) << "the save wrote into neither";
    EXPECT_EQ(read_file(moved), copy_text);
    EXPECT_EQ(version_count(note.id), versions_before);

    wait(state_->open_note(note.id));
    EXPECT_FALSE(state_->error_message()) << *state_->error_message();
    EXPECT_EQ(state_->selected_note_id(), note.id) << "the note opens, to ask";
    EXPECT_FALSE(state_->remotely_deleted_item());

    // A file that no longer carries the id is refused and nothing recorded.
    write_file(copy, "someone else's text\n");
    EXPECT_EQ(refused(state_->choose_note_file(note.id, copy.string())).kind, Kind::validation);
    ASSERT_TRUE(wait(state_->choose_note_file(note.id, moved.string())));
    const state::NoteFileFound chosen = provided(state_->note_file(note.id));
    EXPECT_EQ(chosen.file, std::optional<std::string>(moved.string()));
    EXPECT_TRUE(holds(provided(state_->display_content(note.id)).display, "the plan")) << "read from the chosen file";
    EXPECT_TRUE(std::filesystem::exists(copy)) << "the other stays on disk";
  }
}

// A note sealed in this notebook: the vault set up through the provider,
// the note's record marked sealed and its text written again, which the
// core seals with the vault's key.
class SealedNoteEditorTest : public EditorProviderTest {
 protected:
  static constexpr const char* vault_password = "a long vault passphrase";

  models::Note sealed_note(const std::string& body) {
    set_up_vault();
    const models::Note note = new_local_note();
    EXPECT_TRUE(test::seal_note(*state_, note.id, body));
    return note;
  }
  void set_up_vault() { EXPECT_TRUE(done(state_->vault().setup_encryption(SecretString(vault_password)))); }
  std::string raw_file(const models::Note& note) { return read_file(*state_->notes_folder() / (note.name + ".md")); }
};

TEST_F(SealedNoteEditorTest, WithTheVaultLockedTheSealedTextIsNeverShownNorWrittenOver) {
  start_signed_out();
  const models::Note note = sealed_note("# Sealed\n\nthe secret plan\n");
  const std::string sealed_file = raw_file(note);
  ASSERT_FALSE(holds(sealed_file, "the secret plan")) << "the file holds the sealed text";
  ASSERT_TRUE(done(state_->vault().lock()));

  const models::Note loaded = provided(state_->load_note(note.id));
  EXPECT_TRUE(loaded.is_encrypted);
  for (const auto& error :
       {refused(state_->display_content(note.id)), refused(state_->restore_content(note.id, "edited\n"))}) {
    EXPECT_EQ(error.kind, Kind::vaultLocked) << error.description();
    EXPECT_FALSE(holds(error.description(), sealed_file)) << error.description();
  }
  // The editor's save finds no key to seal with and writes nothing.
  const std::int64_t version = stored_version(note.id);
  const auto error =
      refused(state_->save_content(note.id, "# Sealed\n\nclear text\n", version, std::nullopt, false, false));
  EXPECT_EQ(error.kind, Kind::vaultLocked) << error.description();
  EXPECT_EQ(raw_file(note), sealed_file);
  EXPECT_EQ(stored_version(note.id), version);

  // Unlocked, the editor reads the text itself.
  ASSERT_TRUE(done(state_->vault().unlock(SecretString(vault_password))));
  const models::DisplayContent shown = provided(state_->display_content(note.id));
  EXPECT_TRUE(holds(shown.display, "the secret plan")) << shown.display;
}

TEST_F(SealedNoteEditorTest, AnUnlockedSaveOfASealedNoteKeepsItsFileSealed) {
  start_signed_out();
  const models::Note note = sealed_note("# Sealed\n\nfirst words\n");
  const Opened opened = open_in_editor(note.id);
  ASSERT_TRUE(holds(opened.shown.display, "first words")) << opened.shown.display;
  auto saved = save(note.id, opened.shown.display + "more words\n", opened.note.version_number, opened.shown.display);
  ASSERT_TRUE(saved) << saved.error().description();
  EXPECT_EQ(*saved, stored_version(note.id));

  EXPECT_FALSE(holds(raw_file(note), "more words")) << "no clear text in a sealed note's file: " << raw_file(note);
  EXPECT_TRUE(provided(state_->load_note(note.id)).is_encrypted);
  EXPECT_TRUE(holds(provided(state_->display_content(note.id)).display, "first words\nmore words\n"));
}

// Edits that meet another program's change of a sealed note's file go
// beside it sealed too; a sealed note's file deleted meanwhile is made anew
// sealed, under the note's id.
TEST_F(SealedNoteEditorTest, ASealedNotesEditsNeverReachTheDiskInClear) {
  start_signed_out();
  const models::Note note = sealed_note("# Sealed\n\nfirst words\n");
  const std::filesystem::path file = *state_->notes_folder() / (note.name + ".md");
  const Opened opened = open_in_editor(note.id);
  const std::string full = provided(state_->restore_content(note.id, opened.shown.display));
  auto theirs = wait(state_->core().encrypt_content(full + "their words\n"));
  ASSERT_TRUE(theirs) << theirs.error().description();
  write_file(file, *theirs);

  const auto kept = refused(state_->save_content(note.id, full + "secret edits\n", opened.note.version_number,
                                                 opened.shown.display, false, false));
  ASSERT_EQ(kept.kind, Kind::changedOnDisk) << kept.description();
  EXPECT_EQ(raw_file(note), *theirs) << "the other program's text stays";
  const std::string copy = read_file(kept.payload);
  EXPECT_FALSE(holds(copy, "secret edits")) << "the copy is sealed: " << copy;
  auto opened_copy = wait(state_->core().decrypt_content(copy));
  ASSERT_TRUE(opened_copy) << opened_copy.error().description();
  EXPECT_TRUE(holds(*opened_copy, "secret edits")) << *opened_copy;

  ASSERT_TRUE(std::filesystem::remove(file));
  auto anew = wait(state_->save_content(note.id, "# Sealed\n\nsaved anew\n", opened.note.version_number,
                                        std::nullopt, true, false));
  ASSERT_TRUE(anew) << anew.error().description();
  EXPECT_FALSE(holds(raw_file(note), "saved anew")) << raw_file(note);
  auto opened_file = wait(state_->core().decrypt_content(raw_file(note)));
  ASSERT_TRUE(opened_file) << opened_file.error().description();
  EXPECT_TRUE(holds(*opened_file, note.id)) << *opened_file;
  EXPECT_TRUE(opened_file->ends_with("# Sealed\n\nsaved anew\n")) << *opened_file;
}

// The text a sealed note's history keeps is offered opened, and only while
// the vault is open.
TEST_F(SealedNoteEditorTest, ASealedNotesDeletedFileOffersItsKeptTextOnlyWithTheVaultOpen) {
  start_signed_out();
  const models::Note note = sealed_note("# Sealed\n\nfirst words\n");
  const Opened opened = open_in_editor(note.id);
  auto saved = save(note.id, opened.shown.display + "more words\n", opened.note.version_number, opened.shown.display);
  ASSERT_TRUE(saved) << saved.error().description();
  ASSERT_TRUE(std::filesystem::remove(*state_->notes_folder() / (note.name + ".md")));

  const auto kept = provided(state_->deleted_file_text(note.id));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->display, opened.shown.display);
  ASSERT_TRUE(done(state_->vault().lock()));
  EXPECT_EQ(refused(state_->deleted_file_text(note.id)).kind, Kind::vaultLocked);
}

}  // namespace editor_provider_tests
}  // namespace mw::test
