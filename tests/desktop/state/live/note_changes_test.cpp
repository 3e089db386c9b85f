// Notes changed on another device reach this one: through the real feeds
// of the emulator, device B writing with its own core; and, for the
// timings and the dialogs, through the handlers called by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/bridge/convert/notebook.hpp"
#include "tests/desktop/state/live/note_changes_support.hpp"
#include "tests/support/files.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace {

class NoteChangesLiveTest : public NoteChangesHome<LiveHome> {};
class NoteChangesByHandTest : public NoteChangesHome<SyncHome> {};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(NoteChangesLiveTest, TheOpenNoteSavedMomentsAgoTakesBsText) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  save(open_text(*state_) + "written on A\n");
  const auto saved_at = clock_.monotonic_now();
  ASSERT_TRUE(pump_until([&] { return pushes_idle() && state_->note_pushes().none_debounced(); }));
  b_pulls();
  // B's row among the user's devices in the cloud, as B's sign-in makes it.
  emulator_.seed(
      "devices",
      nlohmann::json::array(
          {{{"id", b_device_id()}, {"user_id", sign_in().user_id}, {"name", "Laptop B"}, {"platform", "linux"}}}));

  b_appends(note.id, "written on B\n");
  ASSERT_TRUE(pump_until([&] { return contains(open_text(*state_), "written on B"); }))
      << "the editor shows: " << open_text(*state_) << "\n"
      << log_.text();

  EXPECT_LT(clock_.monotonic_now() - saved_at, std::chrono::seconds(60)) << "B's change came within A's minute";
  EXPECT_TRUE(state_->selected_note_remotely_modified());
  EXPECT_EQ(state_->remote_modifying_device_name(), "Laptop B") << "named from the cloud's devices";
  EXPECT_TRUE(contains(text_on_a(note.id), "written on A\nwritten on B\n")) << text_on_a(note.id);
  EXPECT_FALSE(state_->has_unsaved_changes());
  EXPECT_TRUE(log_.lines_containing("write already in progress").empty()) << log_.text();

  // The editor's next save builds on B's version: no conflict.
  save(open_text(*state_) + "and A again\n");
  EXPECT_EQ(state_->error_message(), std::nullopt);
  EXPECT_FALSE(state_->show_conflict_resolution_ui());
}

// A change too large for one realtime frame is dropped by the feed: the
// note is read from the cloud at once, not at some later reconnection.
TEST_F(NoteChangesLiveTest, AChangeTooLargeForOneFrameIsReadAtOnce) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  ASSERT_TRUE(pump_until([&] { return pushes_idle() && state_->note_pushes().none_debounced(); }));
  const std::string large(1200 * 1024, 'x');
  b_appends(note.id, "large change from B\n" + large + "\n");
  ASSERT_TRUE(pump_until([&] { return contains(text_on_a(note.id), "large change from B"); }))
      << "A never read B's large change\n"
      << log_.text();
  EXPECT_TRUE(contains(text_on_a(note.id), large));
}

// B's change arriving after A saved and before A's push went up is handed
// to the core, which keeps A's edit in the file; A's push then meets B's
// version and shows the conflict: neither text is lost.
TEST_F(NoteChangesLiveTest, BsChangeBeforeAsPushLeavesAsSavedTextAndThePushShowsTheConflict) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  open(note.id);
  const int before_save = sleeper_.started();
  save(open_text(*state_) + "written on A\n");
  ASSERT_FALSE(state_->note_pushes().none_debounced());
  // The waits start on pool threads: the clock moves only past waits begun.
  ASSERT_TRUE(settle_until([&] { return sleeper_.started() > before_save; })) << "A's push waits out its debounce";

  const int before_b = sleeper_.started();
  b_appends(note.id, "written on B\n");
  ASSERT_TRUE(settle_until([&] {
    return state_->live_changes().is_note_update_debounced(note.id) && sleeper_.started() > before_b;
  })) << log_.text();
  // B's update's debounce ends; A's push's has not.
  advance(200ms);
  ASSERT_TRUE(settle_until([&] { return wrote_remote("UPDATE", note.id) > 0; })) << log_.text();
  ASSERT_FALSE(state_->note_pushes().none_debounced()) << "A's push has not gone up";
  EXPECT_TRUE(contains(text_on_a(note.id), "written on A\n")) << text_on_a(note.id);
  EXPECT_TRUE(contains(open_text(*state_), "written on A\n"));

  ASSERT_TRUE(pump_until([&] { return pushes_idle() && state_->note_pushes().none_debounced(); })) << log_.text();
  EXPECT_TRUE(contains(text_on_a(note.id), "written on A\n")) << text_on_a(note.id);
  EXPECT_TRUE(contains(cloud_note(note.id)["content"].get<std::string>(), "written on B\n"));
  EXPECT_TRUE(state_->show_conflict_resolution_ui()) << log_.text();
  EXPECT_TRUE(log_.lines_containing("write already in progress").empty()) << log_.text();
}

TEST_F(NoteChangesLiveTest, ASealedNoteChangedByBIsOpenedHereAndStaysSealedInTheCloud) {
  start_signed_in();
  // One vault key on both devices: B takes A's through its recovery key.
  const SecretString password("a long vault passphrase");
  ASSERT_TRUE(wait(state_->core().setup_encryption(password)));
  auto recovery = state_->core().export_recovery_key(password);
  ASSERT_TRUE(recovery) << recovery.error().description();
  ASSERT_TRUE(wait(device_b().core.import_recovery_key(SecretString(*recovery), password)));

  const models::Note note = new_cloud_note();
  ASSERT_TRUE(cloud_note(note.id)["is_encrypted"].get<bool>());
  auto before = wait(state_->core().get_note(note.id));
  ASSERT_TRUE(before) << before.error().description();
  b_pulls();
  b_appends(note.id, "sealed line from B\n");
  // The change travels sealed: the feed's row and the text A fetches.
  ASSERT_FALSE(contains(cloud_note(note.id)["content"].get<std::string>(), "sealed line from B"));

  ASSERT_TRUE(pump_until([&] { return wrote_remote("UPDATE", note.id) > 0; })) << log_.text();
  ASSERT_TRUE(pump_until_quiet());
  // A's core opened it with the shared key; A's copy is kept as A keeps
  // it (its record's sealing is this notebook's, not the cloud's).
  auto on_a = wait(state_->core().get_note(note.id));
  ASSERT_TRUE(on_a) << on_a.error().description();
  EXPECT_EQ(on_a->is_encrypted, before->is_encrypted);
  EXPECT_TRUE(contains(text_on_a(note.id), "sealed line from B")) << text_on_a(note.id);
  EXPECT_TRUE(cloud_note(note.id)["is_encrypted"].get<bool>());
}

// B sets up encryption while A, which never had the key, shows the note
// (with text typed and not saved, or clean): what was typed is written to
// A's file, and the editor closes saying the note is locked and its edits
// wait here for the recovery key, instead of showing stale text whose
// saves go nowhere.
class OpenNoteSealedByBTest : public NoteChangesLiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OpenNoteSealedByBTest, WhatWasTypedIsKeptAndTheNoteIsShownLocked) {
  const bool typed_unsaved = GetParam();
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  if (!typed_unsaved) {
    save(open_text(*state_) + "typed on A before the sealing\n");
    ASSERT_TRUE(pump_until([&] { return pushes_idle() && state_->note_pushes().none_debounced(); }));
  }
  b_pulls();
  // What the editor holds, and what its edits build on.
  const std::string typed = open_text(*state_) + "typed on A before the sealing\n";
  const std::optional<std::int64_t> read_version = state_->edited_note().known_version();
  const std::optional<std::string> read_text = state_->edited_note().written_text();
  const bool hidden = state_->metadata_was_hidden();
  if (typed_unsaved) state_->set_editor_has_unsaved_edits(true);
  ASSERT_EQ(state_->has_unsaved_changes(), typed_unsaved);
  auto path = wait(state_->note_details().note_path(note.id));
  ASSERT_TRUE(path && *path) << "the note has no file here";

  ASSERT_TRUE(wait(device_b().core.setup_encryption(SecretString("a long vault passphrase"))));
  ASSERT_TRUE(wait(device_b().core.sync_all_notes_to_cloud()));
  ASSERT_TRUE(cloud_note(note.id)["is_encrypted"].get<bool>());

  ASSERT_TRUE(pump_until([&] { return state_->selected_note_id() != std::optional<std::string>(note.id); }))
      << "the editor still shows the note sealed elsewhere: " << open_text(*state_) << "\n"
      << log_.text();
  if (typed_unsaved) {
    // The closed editor's own save of what it held.
    state_->set_editor_has_unsaved_edits(false);
    ASSERT_TRUE(read_version);
    auto saved = wait(state_->save_content(note.id, typed, *read_version, read_text, false, hidden));
    ASSERT_TRUE(saved) << saved.error().description();
  }
  const std::string said = state_->error_message().value_or("");
  EXPECT_TRUE(contains(said, "encrypted on another device")) << said;
  EXPECT_TRUE(contains(said, "recovery key")) << said;
  EXPECT_FALSE(state_->can_save());
  std::ifstream in(**path, std::ios::binary);
  const std::string in_file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(contains(in_file, "typed on A before the sealing")) << in_file;
  // Opened again, it is the locked note.
  auto shown = wait(state_->display_content(note.id));
  ASSERT_FALSE(shown) << shown->display;
  EXPECT_EQ(shown.error().kind, models::MarblewickErrorKind::keyNotImported) << shown.error().description();
}

INSTANTIATE_TEST_SUITE_P(Editors, OpenNoteSealedByBTest, ::testing::Bool(), [](const auto& info) {
  return info.param ? std::string("TypedUnsaved") : std::string("Clean");
});

TEST_F(NoteChangesLiveTest, UnsavedEditsStayInTheEditorAndTheNextSaveIsAConflict) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  open(note.id);
  const std::string read = open_text(*state_);
  const std::string typed = read + "typed on A, not saved\n";
  state_->set_editor_has_unsaved_edits(true);

  b_appends(note.id, "written on B\n");
  ASSERT_TRUE(pump_until([&] { return wrote_remote("UPDATE", note.id) > 0; })) << log_.text();
  ASSERT_TRUE(pump_until_quiet());

  EXPECT_TRUE(state_->selected_note_remotely_modified());
  EXPECT_EQ(open_text(*state_), read) << "the editor's edits are not read over";
  EXPECT_TRUE(contains(text_on_a(note.id), "written on B")) << "the file had no edit of A's: " << text_on_a(note.id);

  auto saved = save_as_editor(*state_, typed);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, models::MarblewickErrorKind::conflictDetected) << saved.error().description();
  EXPECT_FALSE(contains(text_on_a(note.id), "typed on A")) << "B's text is not written over";
}

TEST_F(NoteChangesLiveTest, OwnEchoChangesNothing) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  const auto requests_before = emulator_.journal().requests().size();
  save(open_text(*state_) + "written on A\n");
  // The push's own changes come back on the feed, and are let through.
  bool echoed = false;
  ASSERT_TRUE(pump_until([&] {
    echoed = echoed || state_->live_changes().is_note_update_debounced(note.id);
    return echoed && pushes_idle() && state_->note_pushes().none_debounced() &&
           state_->live_changes().none_debounced() &&
           !state_->live_changes().is_reload_pending(state::ListReload::tree);
  })) << "the echo arrives";
  ASSERT_GT(emulator_.journal().requests().size(), requests_before);

  EXPECT_EQ(wrote_remote("UPDATE", note.id), 0U) << log_.text();
  EXPECT_FALSE(state_->selected_note_remotely_modified());
  EXPECT_EQ(state_->remote_modifying_device_name(), std::nullopt);
  EXPECT_TRUE(contains(open_text(*state_), "written on A"));
  EXPECT_FALSE(state_->has_unsaved_changes());
}

// Ctrl+N while signed in: the new note's push comes back on the feed as an
// INSERT, which is this device's own; the file is not written again and the
// text typed meanwhile stays.
TEST_F(NoteChangesLiveTest, OwnNewNoteComesBackAsAnInsertAndIsNotWrittenAgain) {
  start_signed_in();
  auto created = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(created) << created.error().description();
  open(created->id);
  const std::string read = open_text(*state_);
  state_->set_editor_has_unsaved_edits(true);
  ASSERT_TRUE(pump_until([&] { return cloud_note(created->id) != nullptr && pushes_idle(); })) << log_.text();
  // The feed's INSERT arrives after the push; the tree reload it asks for
  // is the last thing it does.
  ASSERT_TRUE(pump_until_quiet());
  ASSERT_TRUE(pump_until([&] { return !state_->live_changes().is_reload_pending(state::ListReload::tree); }));
  EXPECT_EQ(wrote_remote("INSERT", created->id), 0U) << log_.text();
  EXPECT_EQ(open_text(*state_), read);
  EXPECT_TRUE(state_->has_unsaved_changes());
}

TEST_F(NoteChangesLiveTest, ASoftDeletionByBRemovesTheUntouchedNote) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  // The cloud's row still names A as its last writer.
  CloudDevice& b = device_b();
  ASSERT_TRUE(wait(b.core.delete_note(note.id)));
  auto told = wait(b.core.sync_note_deletion_to_cloud(note.id));
  ASSERT_TRUE(told) << told.error().description();
  ASSERT_FALSE(cloud_note(note.id)["deleted_at"].is_null());

  ASSERT_TRUE(pump_until([&] {
    return log_.has("info Processed remote deletion for note " + note.id) && !state_->notebook_index().note(note.id);
  })) << log_.text();
  EXPECT_TRUE(note_gone_on_a(note.id));
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt) << "the note was not open";
}

// B's deletion still waiting out its debounce here when a pull begins
// (Sync Now): the pull reads only the notes not deleted, so the deletion
// is applied once it ends, and the note does not stay on A.
TEST_F(NoteChangesLiveTest, ADeletionPendingInTheDebounceWhenAPullBeginsIsApplied) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  CloudDevice& b = device_b();
  ASSERT_TRUE(wait(b.core.delete_note(note.id)));
  ASSERT_TRUE(wait(b.core.sync_note_deletion_to_cloud(note.id)));
  // The clock stands still: the change stays pending in the debounce.
  ASSERT_TRUE(settle_until([&] { return state_->live_changes().is_note_update_debounced(note.id); })) << log_.text();

  wait(state_->sync_now());
  ASSERT_TRUE(pump_until([&] {
    return log_.has("info Processed remote deletion for note " + note.id) && !state_->notebook_index().note(note.id);
  })) << log_.text();
  EXPECT_TRUE(note_gone_on_a(note.id));

  // And a later pull does not bring it back.
  wait(state_->sync_now());
  ASSERT_TRUE(pump_until_quiet());
  EXPECT_TRUE(note_gone_on_a(note.id));
  EXPECT_FALSE(state_->notebook_index().note(note.id).has_value());
}

TEST_F(NoteChangesLiveTest, APinChangeByBShowsAfterTheTreeReload) {
  start_signed_in();
  CloudDevice& b = device_b();
  auto root = wait(b.core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  std::filesystem::create_directories(b.notes_folder());
  auto made = wait(b.core.create_note(root->id, "From B", (b.notes_folder() / "From B.md").string()));
  ASSERT_TRUE(made) << made.error().description();
  ASSERT_TRUE(wait(b.core.sync_note_to_cloud(made->id)));
  ASSERT_TRUE(pump_until([&] { return state_->notebook_index().note(made->id).has_value(); })) << log_.text();
  ASSERT_FALSE(state_->notebook_index().note(made->id).value().is_pinned);

  auto pinned = wait(b.core.toggle_note_pin(made->id));
  ASSERT_TRUE(pinned && *pinned);
  ASSERT_TRUE(wait(b.core.sync_note_to_cloud(made->id)));

  ASSERT_TRUE(pump_until([&] { return state_->notebook_index().note(made->id).value().is_pinned; })) << log_.text();
  auto on_a = wait(state_->core().get_note(made->id));
  ASSERT_TRUE(on_a) << on_a.error().description();
  EXPECT_TRUE(on_a->is_pinned);
}

TEST_F(NoteChangesLiveTest, TheOpenNoteDeletedByBKeepsItsTextToSaveAsANewNote) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  open(note.id);
  const std::string typed = open_text(*state_) + "typed on A\n";
  state_->set_editor_has_unsaved_edits(true);

  CloudDevice& b = device_b();
  ASSERT_TRUE(wait(b.core.delete_note(note.id)));
  ASSERT_TRUE(wait(b.core.sync_note_deletion_to_cloud(note.id)));
  ASSERT_TRUE(pump_until([&] { return state_->remotely_deleted_item().has_value(); })) << log_.text();

  EXPECT_EQ(state_->remotely_deleted_item()->item_type, "note");
  EXPECT_EQ(state_->remotely_deleted_item()->name, note.display_name());
  EXPECT_EQ(state_->selected_note_id(), std::nullopt);
  EXPECT_FALSE(state_->can_save());
  // The closed editor's save fails on the deleted note, and keeps its text
  // in the recovery folder.
  state_->set_editor_has_unsaved_edits(false);
  const std::filesystem::path recovery_file = config_dir() / "recovery" / (note.id + "-1.md");
  std::filesystem::create_directories(recovery_file.parent_path());
  write_file(recovery_file, typed);
  ASSERT_TRUE(state_->take_text_of_remotely_deleted_note(recovery_file));
  EXPECT_TRUE(state_->remotely_deleted_note_keeps_text());

  auto kept = wait(state_->save_remotely_deleted_note_as_new());
  ASSERT_TRUE(kept) << kept.error().description();
  EXPECT_NE(kept->id, note.id);
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt);
  EXPECT_EQ(state_->selected_note_id(), std::optional<std::string>(kept->id));
  EXPECT_TRUE(state_->can_save());
  EXPECT_TRUE(contains(open_text(*state_), "typed on A"));
  const std::string stored = text_on_a(kept->id);
  EXPECT_TRUE(contains(stored, "typed on A")) << stored;
  EXPECT_TRUE(contains(stored, kept->id)) << "the new note's file names it: " << stored;
  EXPECT_FALSE(contains(stored, note.id)) << stored;
  // And it goes up like any new note.
  EXPECT_TRUE(settle_until([&] {
    const auto row = cloud_note(kept->id);
    return row != nullptr && row["content"].is_string() && contains(row["content"].get<std::string>(), "typed on A");
  })) << log_.text();
}

TEST_F(NoteChangesByHandTest, ThreeUpdatesATenthApartGiveOneCoreCallAfterTheLast) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  b_pulls();
  b_appends(note.id, "written on B\n");
  const auto row = cloud_note(note.id);
  const services::realtime::NoteRowChange changed = row_change(row);
  ASSERT_EQ(changed.note.last_device_id, b_device_id());

  for (int i = 0; i < 3; ++i) {
    const int waits = sleeper_.started();
    state_->live_changes().handle_note_update(changed);
    ASSERT_TRUE(settle_until([&] { return sleeper_.started() > waits; }));
    if (i < 2) advance(100ms);
  }
  advance(100ms);
  settle();
  EXPECT_EQ(wrote_remote("UPDATE", note.id), 0U) << "0.1 s after the third";
  advance(100ms);
  ASSERT_TRUE(settle_until([&] { return wrote_remote("UPDATE", note.id) > 0; })) << log_.text();
  settle();
  EXPECT_EQ(wrote_remote("UPDATE", note.id), 1U) << log_.text();
  EXPECT_TRUE(state_->live_changes().none_debounced());
  EXPECT_TRUE(contains(text_on_a(note.id), "written on B")) << text_on_a(note.id);
}

// A note made here comes back on the feed as an INSERT once pushed: it is
// this device's own, so its file is not written again and the text typed
// in the meantime stays.
TEST_F(NoteChangesByHandTest, OwnNewNoteEchoedAsAnInsertIsNotWrittenAgain) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  const std::string read = open_text(*state_);
  state_->set_editor_has_unsaved_edits(true);
  const auto row = cloud_note(note.id);
  ASSERT_NE(row, nullptr);
  ASSERT_GE(row["version_number"].get<std::int64_t>(), 1);
  // The row as its insert made it: the push names no device there.
  nlohmann::json echo = row;
  echo["version_number"] = 1;
  echo["last_device_id"] = nullptr;
  const std::string on_disk = text_on_a(note.id);

  wait(state_->live_changes().handle_note_insert(row_change(echo)));
  settle();
  EXPECT_EQ(wrote_remote("INSERT", note.id), 0U) << row.dump() << "\n" << log_.text();
  EXPECT_EQ(text_on_a(note.id), on_disk);
  EXPECT_EQ(open_text(*state_), read);
  EXPECT_TRUE(state_->has_unsaved_changes());
}

// A note deleted elsewhere while this device was away, with text the cloud
// never saw: the text moves into a recovery file and the note's file goes.
TEST_F(NoteChangesByHandTest, TheTextOfANoteDeletedElsewhereMovesToARecoveryFile) {
  start_signed_in();
  const std::filesystem::path file = home() / "elsewhere.md";
  write_file(file, "typed here, never pushed\n");

  state_->live_changes().keep_texts_of_notes_deleted_elsewhere(
      {models::DeletedNoteText{.note_id = "n1", .name = "Elsewhere", .path = file.string()}});

  EXPECT_FALSE(std::filesystem::exists(file)) << log_.text();
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(config_dir() / "recovery")) {
    kept.push_back(read_file(entry.path()));
  }
  EXPECT_EQ(kept, std::vector<std::string>{"typed here, never pushed\n"});
  ASSERT_TRUE(state_->remotely_deleted_item().has_value());
  EXPECT_EQ(state_->remotely_deleted_item()->name, "Elsewhere");
}

TEST_F(NoteChangesByHandTest, DiscardLetsTheKeptTextOfTheDeletedOpenNoteGo) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  state_->set_editor_has_unsaved_edits(true);

  wait(state_->live_changes().handle_note_delete(note.id));
  ASSERT_TRUE(state_->remotely_deleted_item().has_value());
  EXPECT_TRUE(note_gone_on_a(note.id));
  EXPECT_TRUE(state_->remotely_deleted_note_keeps_text());

  state_->discard_remotely_deleted_note();
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt);
  EXPECT_EQ(open_text(*state_), "");
  EXPECT_EQ(state_->selected_note_id(), std::nullopt);
  auto kept = wait(state_->save_remotely_deleted_note_as_new());
  EXPECT_FALSE(kept) << "nothing is kept to save";
}

TEST_F(NoteChangesByHandTest, ADeletionArrivingDuringAPullIsAppliedWhenItEnds) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  state_->begin_pull();
  wait(state_->live_changes().handle_note_delete(note.id));
  EXPECT_FALSE(note_gone_on_a(note.id)) << "held while the pull runs";
  EXPECT_TRUE(log_.has("info Holding DELETE for note " + note.id + " until the pull ends")) << log_.text();

  state_->end_pull();
  ASSERT_TRUE(settle_until([&] { return log_.has("info Processed remote deletion for note " + note.id); }))
      << log_.text();
  EXPECT_TRUE(note_gone_on_a(note.id));
  EXPECT_TRUE(state_->live_changes().none_held_over_pull());
}

TEST_F(NoteChangesByHandTest, ADeletionDuringAnOpenDialogWaitsUntilItCloses) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  const std::string shown = open_text(*state_);
  state_->note_modal_opened(note.id);

  wait(state_->live_changes().handle_note_delete(note.id));
  EXPECT_TRUE(note_gone_on_a(note.id)) << "the core applied the deletion at once";
  EXPECT_EQ(state_->selected_note_id(), std::optional<std::string>(note.id));
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt);
  EXPECT_TRUE(state_->note_windows().is_note_deletion_held(note.id));

  state_->note_modal_closed(note.id);
  EXPECT_EQ(state_->selected_note_id(), std::nullopt);
  ASSERT_TRUE(state_->remotely_deleted_item().has_value());
  EXPECT_EQ(state_->remotely_deleted_item()->item_type, "note");
  EXPECT_EQ(open_text(*state_), shown);
  EXPECT_FALSE(state_->note_windows().is_note_deletion_held(note.id));
}

// Another member's edit of a note shared to a team this notebook does not
// hold: nothing to change here, and no sync error.
TEST_F(NoteChangesByHandTest, AChangeOfANoteThisNotebookDoesNotHoldIsNoError) {
  start_signed_in();
  const services::realtime::NoteRowChange change = row_change({{"id", "5b7e2c1a-9d3f-4e8b-a6c4-1f2e3d4c5b6a"},
                                                               {"directory_id", "6c8f3d2b-0e4a-4f9c-b7d5-2a3f4e5d6c7b"},
                                                               {"name", "Team plan"},
                                                               {"created_at", "2026-03-01T00:00:00Z"},
                                                               {"updated_at", "2026-03-02T00:00:00Z"},
                                                               {"version_number", 4},
                                                               {"last_device_id", "7c8d9e0f-1a2b-4c3d-8e4f-5a6b7c8d9e0f"}});
  const models::Note& theirs = change.note;

  wait(state_->live_changes().apply_note_change(change, "UPDATE"));
  EXPECT_EQ(state_->last_sync_error(), std::nullopt) << *state_->last_sync_error();
  EXPECT_EQ(state_->consecutive_sync_failures(), 0);
  EXPECT_TRUE(log_.has("info Skipping UPDATE for note " + theirs.id + ": not in this notebook")) << log_.text();
}

}  // namespace
}  // namespace mw::test
