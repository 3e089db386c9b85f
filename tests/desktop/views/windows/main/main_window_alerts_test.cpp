// The main window's alerts over a real application state in a temporary
// home (its core object built, the core's run time not started): what each
// alert shows and what each button leaves in the state; and, over a
// started state, the text an earlier run left in the recovery folder.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QString>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/main/main_window_alerts.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::views::main_window {
namespace {

// Tests push values into the application state, read what the alerts derive from them, press a
// button by calling its slot, and then check the state again, so the state carries everything
// between a test and the alerts. The parameterized classes add a table of cases to this fixture
// and run one body over each row. The recovery tests use a started home instead and build their
// own alerts after writing files, since those alerts speak of what is on disk. A second alerts
// object over the same state stands there for the next start.
class MainWindowAlertsTest : public test::StateHome {
 protected:
  // The method shares its name with the namespace. A name before :: is looked up among namespaces
  // and types, not functions, so state::AppState still resolves inside the tests.
  state::AppState& state() { return *state_; }

  // Raised by the callback below. The tests compare it with 0 to show that a button did not take
  // the way to the conflict screen.
  int conflict_screens_shown = 0;
  // Built by a member initializer, so the state must exist once the base constructor is done;
  // creating it in SetUp would be too late. As a derived member it is destroyed before the base,
  // and so never outlives the state it refers to.
  MainWindowAlerts alerts{*state_, [this] { ++conflict_screens_shown; }};
};

// ---- "Error" ----

TEST_F(MainWindowAlertsTest, ErrorShowsTheStatesTextAndClosingClearsIt) {
  // A spy records what is emitted after its construction, so it has to stand before the first
  // change. The counts of 1 and 2 below then mean one signal for the text appearing and one for it
  // being cleared.
  QSignalSpy changed(&alerts, &MainWindowAlerts::errorChanged);
  EXPECT_EQ(alerts.error_text(), QString());

  state().set_error_message("Failed to create tag: disk full");
  EXPECT_EQ(alerts.error_text(), QStringLiteral("Failed to create tag: disk full"));
  EXPECT_EQ(changed.count(), 1);

  // Closing works through the state: the optional message is emptied there, and the alert's text
  // falls back to an empty string.
  alerts.closeError();
  EXPECT_FALSE(state().error_message().has_value());
  EXPECT_EQ(alerts.error_text(), QString());
  EXPECT_EQ(changed.count(), 2);
}

// ---- "Sync Error" ----

struct ConflictCase {
  const char* text;
  bool offers_conflicts;
};

class MainWindowAlertsConflictTest : public MainWindowAlertsTest, public ::testing::WithParamInterface<ConflictCase> {};

// The text is set once and read in two ways: it must come through unchanged, whether or not the
// conflict button is offered.
TEST_P(MainWindowAlertsConflictTest, ViewConflictsOnlyForTextsSpeakingOfAConflict) {
  state().set_last_sync_error(GetParam().text);
  EXPECT_EQ(alerts.sync_error_text(), QString::fromUtf8(GetParam().text));
  EXPECT_EQ(alerts.sync_error_offers_conflicts(), GetParam().offers_conflicts);
}

// The mixed spellings show that letter case does not matter, and "cOnFlIcTs" that a longer word
// containing the term counts too. "conflated" shares just the first five letters with "conflict",
// so matching on a shorter stem would fail the last case.
INSTANTIATE_TEST_SUITE_P(MainWindowAlertsTexts, MainWindowAlertsConflictTest,
                         ::testing::Values(ConflictCase{"Conflict", true}, ConflictCase{"CONFLICT detected", true},
                                           ConflictCase{"Version cOnFlIcTs on 2 notes", true},
                                           ConflictCase{"network down", false},
                                           ConflictCase{"conflated timestamps", false}));

// The three numbers say how many entries go into each push queue; the message is the whole text
// expected, with the error first.
struct PendingCase {
  int notes;
  int deletions;
  int folders;
  const char* message;
};

class MainWindowAlertsPendingTest : public MainWindowAlertsTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(MainWindowAlertsPendingTest, PendingCountOfAllThreeQueuesFollowsTheText) {
  const auto& pending = GetParam();
  // The index makes every key distinct, so each turn adds an entry instead of replacing the one
  // before.
  for (int i = 0; i < pending.notes; ++i) state().push_queues().notes().set("note-" + std::to_string(i), 1);
  // Deletions are stored with the value 2 and the others with 1, yet each entry counts once: the
  // row 1, 1, 1 expects 3, where adding up the stored values would give 4.
  for (int i = 0; i < pending.deletions; ++i) state().push_queues().deletions().set("gone-" + std::to_string(i), 2);
  for (int i = 0; i < pending.folders; ++i)
    state().push_queues().folders_and_labels().set("dir-" + std::to_string(i), 1);

  // The queues are filled before the error arrives, so the test holds whether the count is taken
  // now or when the message is read.
  state().set_last_sync_error("Upload failed");

  EXPECT_EQ(alerts.sync_error_message(), QString::fromUtf8(pending.message));
}

// With all queues empty the error stands alone, without a blank line or a zero count. Deletions
// and folders are counted under the same word as notes.
INSTANTIATE_TEST_SUITE_P(MainWindowAlertsQueues, MainWindowAlertsPendingTest,
                         ::testing::Values(PendingCase{0, 0, 0, "Upload failed"},
                                           PendingCase{1, 0, 0, "Upload failed\n\n1 note(s) pending sync"},
                                           PendingCase{0, 1, 0, "Upload failed\n\n1 note(s) pending sync"},
                                           PendingCase{1, 1, 1, "Upload failed\n\n3 note(s) pending sync"},
                                           PendingCase{3, 0, 0, "Upload failed\n\n3 note(s) pending sync"}));

TEST_F(MainWindowAlertsTest, ViewConflictsClosesTheAlertThenOpensTheConflictScreen) {
  state().set_last_sync_error("Conflict on note A");
  // Three outcomes are told apart: -1 means the screen was never opened, 1 that it opened with the
  // error still set, and 0 that the error was already gone, which is the order wanted.
  int error_seen_when_shown = -1;
  // A second alerts object over the same state is needed because the fixture's callback merely
  // counts; this one looks at the error at the very moment the screen is asked for.
  MainWindowAlerts ordered{state(), [&] { error_seen_when_shown = state().last_sync_error().has_value() ? 1 : 0; }};

  ordered.viewConflicts();

  EXPECT_EQ(error_seen_when_shown, 0);
  EXPECT_FALSE(state().last_sync_error().has_value());
}

TEST_F(MainWindowAlertsTest, RetryClosesAtOnceAndStartsTheRetryPass) {
  // A count other than 0, so that the reset made by the retry can be seen.
  state().set_consecutive_sync_failures(4);
  state().set_last_sync_error("network down");

  // No event loop runs between this call and the checks, so both closing the alert and resetting
  // the count have to happen before the slot returns.
  alerts.retrySync();

  EXPECT_FALSE(state().last_sync_error().has_value());
  // The pass begins by resetting the backoff.
  EXPECT_EQ(state().consecutive_sync_failures(), 0);
  EXPECT_EQ(conflict_screens_shown, 0);
}

TEST_F(MainWindowAlertsTest, DismissAndCloseOnlyClearTheSyncError) {
  // The count must still be 2 at the end. The retry test sees it go to 0, so a change here would
  // mean that closing had started a pass.
  state().set_consecutive_sync_failures(2);
  // A conflict text is chosen because with it the alert offers the conflict screen; neither way of
  // closing may open it even then.
  state().set_last_sync_error("Conflict");
  alerts.dismissSyncError();
  EXPECT_FALSE(state().last_sync_error().has_value());

  // The dismissal emptied the error, so it is set again to give the second button something to
  // close.
  state().set_last_sync_error("Conflict");
  alerts.closeSyncError();
  EXPECT_FALSE(state().last_sync_error().has_value());

  EXPECT_EQ(conflict_screens_shown, 0);
  EXPECT_EQ(state().consecutive_sync_failures(), 2);
}

// ---- "Signed Out" ----

TEST_F(MainWindowAlertsTest, SignedOutShowsWhileTheSessionIsEndedAndSignInAsksForOne) {
  QSignalSpy changed(&alerts, &MainWindowAlerts::signedOutChanged);
  int sign_ins = 0;
  // The sign-in callback is handed over after construction, unlike the one for the conflict
  // screen.
  alerts.set_on_sign_in([&] { ++sign_ins; });
  EXPECT_FALSE(alerts.signed_out_shown());

  state().set_cloud_session_ended(true);
  EXPECT_TRUE(alerts.signed_out_shown());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(MainWindowAlerts::signed_out_message().contains(QStringLiteral("sign in again")));

  // One press does two things: it closes the alert and calls the callback once.
  alerts.signIn();
  EXPECT_FALSE(alerts.signed_out_shown());
  EXPECT_EQ(sign_ins, 1);

  // Later, or a sign-in made elsewhere, closes it without asking.
  state().set_cloud_session_ended(true);
  alerts.closeSignedOut();
  EXPECT_FALSE(alerts.signed_out_shown());
  // Raised anew because the close just before lowered it; otherwise the connection on the next
  // line would have nothing to take away.
  state().set_cloud_session_ended(true);
  state().set_is_supabase_connected(true);
  EXPECT_FALSE(alerts.signed_out_shown());
  // Still the single request from the button: neither the close nor the connection added another.
  EXPECT_EQ(sign_ins, 1);
}

// ---- "Sync Failed" ----

TEST_F(MainWindowAlertsTest, SyncFailedMessageCountsTheGivenUpNotes) {
  // Every form of the message ends with this sentence; the count, when there is one, goes before
  // it.
  const QString advice = QStringLiteral("You can retry these notes or dismiss to clear the list.");
  QSignalSpy changed(&alerts, &MainWindowAlerts::syncFailedChanged);

  state().set_show_sync_exhaustion_alert(true);
  EXPECT_TRUE(alerts.sync_failed_shown());
  // Nothing given up (yet): only the advice.
  EXPECT_EQ(alerts.sync_failed_message(), advice);

  state().set_permanently_failed_sync_notes({{"n1", "timeout"}});
  EXPECT_EQ(alerts.sync_failed_message(),
            QStringLiteral("1 note failed to sync after multiple attempts.\n\n") + advice);

  // Three notes bring the plural. One of them failed for another reason, which does not show: the
  // message counts notes and leaves reasons out.
  state().set_permanently_failed_sync_notes({{"n1", "timeout"}, {"n2", "timeout"}, {"n3", "denied"}});
  EXPECT_EQ(alerts.sync_failed_message(),
            QStringLiteral("3 notes failed to sync after multiple attempts.\n\n") + advice);
  // One signal for raising the flag and one for each of the two lists, because the text has to be
  // refreshed while the alert stays up.
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(MainWindowAlertsTest, DismissSyncFailedDropsTheNotesWithoutRetryingThemButKeepsThemMarked) {
  state().set_permanently_failed_sync_notes({{"n1", "timeout"}, {"n2", "timeout"}});
  state().set_show_sync_exhaustion_alert(true);
  // Created after the setup so that its count covers the dismissal alone. Two notes are marked in
  // one go, and a single signal is expected for both.
  QSignalSpy marks(&state(), &state::AppState::leftUnsyncedNotesChanged);

  alerts.dismissSyncFailed();

  EXPECT_FALSE(state().show_sync_exhaustion_alert());
  EXPECT_TRUE(state().permanently_failed_sync_notes().empty());
  // This is the difference from retrying: both empty the failed list and lower the flag, but a
  // dismissed note does not go back to the push queue.
  EXPECT_FALSE(state().push_queues().notes().contains("n1"));
  EXPECT_FALSE(state().push_queues().notes().contains("n2"));
  // Not in the cloud: the tree goes on saying so.
  EXPECT_EQ(marks.count(), 1);
  EXPECT_TRUE(state().is_note_left_unsynced("n1"));
  EXPECT_TRUE(state().is_note_left_unsynced("n2"));
  EXPECT_FALSE(state().is_note_left_unsynced("n3"));

  // A later push of one of them that succeeds takes its mark away.
  state().record_sync_success("n1", std::nullopt);
  // Taking away the mark of n1 is the second change; n2 keeps its own, so marks are held per note.
  EXPECT_EQ(marks.count(), 2);
  EXPECT_FALSE(state().is_note_left_unsynced("n1"));
  EXPECT_TRUE(state().is_note_left_unsynced("n2"));
  state().record_sync_success("n3", std::nullopt);
  EXPECT_EQ(marks.count(), 2) << "a note never marked changes nothing";
}

TEST_F(MainWindowAlertsTest, RetryAllQueuesTheNotesAgainFromNoAttempts) {
  state().set_permanently_failed_sync_notes({{"n1", "timeout"}, {"n2", "timeout"}});
  state().set_show_sync_exhaustion_alert(true);
  // The backoff is given a value to lose; retrying is expected to bring it back to 0, as the retry
  // of the sync error does.
  state().set_consecutive_sync_failures(5);

  alerts.retryAll();

  EXPECT_FALSE(state().show_sync_exhaustion_alert());
  EXPECT_TRUE(state().permanently_failed_sync_notes().empty());
  // Not signed in: the pass keeps them queued for when the cloud is there.
  EXPECT_TRUE(state().push_queues().notes().contains("n1"));
  EXPECT_TRUE(state().push_queues().notes().contains("n2"));
  // The attempts start over, so the earlier failures do not count against the notes again.
  EXPECT_EQ(state().push_queues().notes().attempts("n1"), 0);
  EXPECT_EQ(state().consecutive_sync_failures(), 0);
}

TEST_F(MainWindowAlertsTest, ClosingSyncFailedKeepsTheListForTheSettings) {
  state().set_permanently_failed_sync_notes({{"n1", "timeout"}});
  state().set_show_sync_exhaustion_alert(true);

  // Closing lowers the flag and nothing else, whereas dismissing and retrying both empty the list.
  alerts.closeSyncFailed();

  EXPECT_FALSE(state().show_sync_exhaustion_alert());
  EXPECT_EQ(state().permanently_failed_sync_notes().size(), 1U);
}

// ---- "Note Modified" ----

struct DeviceCase {
  // Without a value the message speaks of another device in general; with one, the name is put in
  // quotation marks.
  std::optional<std::string> device;
  const char* message;
};

class MainWindowAlertsDeviceTest : public MainWindowAlertsTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(MainWindowAlertsDeviceTest, MessageNamesTheDeviceOrFallsBack) {
  // This has to come before the modified flag. Whether to ask is settled when that flag arrives,
  // as the clean editor's case further down shows, so with the order turned round the alert would
  // stay closed.
  state().set_editor_has_unsaved_edits(true);
  state().set_selected_note_remotely_modified(true);
  // The name arrives after the alert is already up, and the message read below must still contain
  // it.
  state().set_remote_modifying_device_name(GetParam().device);
  EXPECT_TRUE(alerts.note_modified_shown());
  EXPECT_EQ(alerts.note_modified_message(), QString::fromUtf8(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowAlertsDevices, MainWindowAlertsDeviceTest,
    ::testing::Values(
        DeviceCase{std::nullopt,
                   "This note was modified on another device. Reload to see the latest version, or keep your local "
                   "changes."},
        DeviceCase{"Work Laptop",
                   "This note was modified by \"Work Laptop\". Reload to see the latest version, or keep your local "
                   "changes."},
        // Outside text stays as it came: the view draws it as plain text.
        DeviceCase{"<b>x</b>",
                   "This note was modified by \"<b>x</b>\". Reload to see the latest version, or keep your local "
                   "changes."}));

// Only an editor holding changes of its own is asked; a clean one has
// taken the other device's text already, and the conflict screen says it.
struct ModifiedCase {
  // Becomes part of the test's name, which may hold letters, digits and underscores, so it is
  // written without spaces.
  const char* name;
  bool unsaved_edits;
  bool conflict_screen;
  bool shown;
};

class MainWindowAlertsModifiedTest : public MainWindowAlertsTest, public ::testing::WithParamInterface<ModifiedCase> {};

TEST_P(MainWindowAlertsModifiedTest, AsksOnlyOverUnsavedEditsAndNotBesideTheConflictScreen) {
  state().set_editor_has_unsaved_edits(GetParam().unsaved_edits);
  state().set_show_conflict_resolution_ui(GetParam().conflict_screen);
  state().set_selected_note_remotely_modified(true);
  EXPECT_EQ(alerts.note_modified_shown(), GetParam().shown);
  // Typing afterwards does not bring up a question about a text already taken.
  state().set_editor_has_unsaved_edits(true);
  EXPECT_EQ(alerts.note_modified_shown(), GetParam().shown);
}

// The last two rows both hold unsaved edits and differ in the conflict screen alone, so it is that
// screen which suppresses the question.
INSTANTIATE_TEST_SUITE_P(MainWindowAlertsModified, MainWindowAlertsModifiedTest,
                         ::testing::Values(ModifiedCase{"CleanEditor", false, false, false},
                                           ModifiedCase{"UnsavedEdits", true, false, true},
                                           ModifiedCase{"BesideTheConflictScreen", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowAlertsTest, ReloadWithoutASelectedNoteOnlyClearsTheNameAndCloses) {
  state().set_selected_note_remotely_modified(true);
  state().set_remote_modifying_device_name("Phone");
  // The precondition of the case: with no note selected there is nothing to load again, and the
  // call must neither fail nor select one.
  ASSERT_FALSE(state().selected_note().has_value());

  alerts.reload();

  EXPECT_FALSE(state().selected_note_remotely_modified());
  EXPECT_FALSE(state().remote_modifying_device_name().has_value());
  EXPECT_FALSE(state().selected_note().has_value());
}

TEST_F(MainWindowAlertsTest, KeepMyChangesClearsTheNameAndCloses) {
  QSignalSpy changed(&alerts, &MainWindowAlerts::noteModifiedChanged);
  state().set_selected_note_remotely_modified(true);
  state().set_remote_modifying_device_name("Phone");

  alerts.keepMyChanges();

  EXPECT_FALSE(alerts.note_modified_shown());
  EXPECT_FALSE(state().remote_modifying_device_name().has_value());
  // Four signals for four changes: the flag and the name being set, then both being cleared by the
  // button.
  EXPECT_EQ(changed.count(), 4);
}

// ---- "Deleted on Another Device" ----

struct DeletedCase {
  const char* label;
  const char* type;
  const char* unsaved;  // the editor's text never written; empty: none
  bool keeps_text;
  const char* message;
};

class MainWindowAlertsDeletedTest : public MainWindowAlertsTest, public ::testing::WithParamInterface<DeletedCase> {};

TEST_P(MainWindowAlertsDeletedTest, TheOpenItemDeletedElsewhereIsNamedWithTheChoicesItLeaves) {
  const DeletedCase& c = GetParam();
  QSignalSpy changed(&alerts, &MainWindowAlerts::remotelyDeletedChanged);
  state().edited_note().text_in_step(c.unsaved);
  // Looks at the first character: for an empty string that is the terminator, giving false, while
  // "typed here" starts with a letter and gives true.
  state().set_editor_has_unsaved_edits(*c.unsaved != 0);
  // Set last, once the editor's text and its unsaved flag are in place, so that the alert can tell
  // whether there is text to keep.
  state().set_remotely_deleted_item(state::RemotelyDeletedItem{"<b>Plans</b>", c.type});
  // At least one signal, not an exact number: how often the change is announced is left open.
  EXPECT_GE(changed.count(), 1);
  EXPECT_TRUE(alerts.remotely_deleted_shown());
  EXPECT_EQ(alerts.remotely_deleted_keeps_text(), c.keeps_text);
  EXPECT_EQ(alerts.remotely_deleted_message(), QString::fromUtf8(c.message));

  // A close that is no choice lets kept text stay offered.
  alerts.closeRemotelyDeleted();
  // For a clean note or a folder the close ends the matter. With unsaved text the alert is still
  // shown, so the text cannot be lost by closing a dialog.
  EXPECT_EQ(alerts.remotely_deleted_shown(), c.keeps_text);
  // The fallback makes a missing text and an empty one compare equal, which is enough for the
  // cases that keep nothing.
  EXPECT_EQ(state().edited_note().written_text().value_or(""), c.keeps_text ? c.unsaved : "");
  // Runs for every row, so discarding must also be harmless when the close has already taken the
  // alert down.
  alerts.discardDeleted();
  EXPECT_FALSE(alerts.remotely_deleted_shown());
  EXPECT_FALSE(state().remotely_deleted_item().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    MainWindowAlertsDeleted, MainWindowAlertsDeletedTest,
    ::testing::Values(
        DeletedCase{"clean note", "note", "", false, "\"<b>Plans</b>\" was deleted on another device."},
        DeletedCase{"folder", "folder", "", false, "The folder \"<b>Plans</b>\" was deleted on another device."},
        DeletedCase{"unsaved text", "note", "typed here\n", true,
                    "\"<b>Plans</b>\" was deleted on another device while you were editing it. Your text is kept: "
                    "save it as a new note, or discard it."}),
    [](const auto& info) {
      // Test names may not contain spaces, so "unsaved text" becomes "unsaved_text".
      std::string name = info.param.label;
      std::ranges::replace(name, ' ', '_');
      return name;
    });

// The editor closed on the deleted note could not save and kept its text in
// the recovery folder: that text is offered instead of a save error, and the
// file goes once the user has chosen. Another note's file is not taken.
TEST_F(MainWindowAlertsTest, TheClosedEditorsTextOfTheDeletedNoteIsOfferedAndItsFileGoesWithTheChoice) {
  const std::string note_id = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
  const std::filesystem::path recovery = config_dir() / "recovery";
  std::filesystem::create_directories(recovery);
  // The file's name starts with the note's id, followed by a number. The other file has the same
  // shape and an id that differs in its last group, so the two can be told apart by the id alone.
  const std::filesystem::path kept = recovery / (note_id + "-1.md");
  const std::filesystem::path other = recovery / "0190a1b2-c3d4-7e5f-8a6b-000000000009-1.md";
  test::write_file(kept, "typed in the editor\n");
  test::write_file(other, "another note\n");
  // Tells the state which open note was deleted; without that id no kept file could be matched to
  // the alert.
  state().live_changes().open_note_deleted(note_id);
  // The editor has text but no unsaved edits are flagged, so at first the alert has nothing to
  // offer. Only the kept file changes that.
  state().edited_note().text_in_step("older text\n");
  state().set_remotely_deleted_item(state::RemotelyDeletedItem{"Plans", "note"});
  EXPECT_FALSE(alerts.remotely_deleted_keeps_text());

  // The refused file is tried first, to show that it neither brings up the offer nor is remembered
  // for the removal at the end.
  EXPECT_FALSE(state().take_text_of_remotely_deleted_note(other));
  EXPECT_TRUE(state().take_text_of_remotely_deleted_note(kept));
  EXPECT_TRUE(alerts.remotely_deleted_keeps_text());
  alerts.closeRemotelyDeleted();
  EXPECT_TRUE(std::filesystem::exists(kept)) << "kept until a choice";

  // The choice removes the file that was taken and forgets the deleted note's id, while the other
  // note's file stays.
  alerts.discardDeleted();
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_FALSE(state().live_changes().deleted_open_note().has_value());
}

// ---- "Unsaved Text Recovered" ----

class RecoveredTextAlertTest : public test::StartedStateHome {
 protected:
  [[nodiscard]] std::filesystem::path recovery() const { return config_dir() / "recovery"; }
  // Must run before the alerts under test are built. The folder is created on the first call, and
  // later calls find it there.
  void keep(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(recovery());
    test::write_file(recovery() / name, text);
  }
  // The notebook's notes' texts, as their files hold them.
  std::vector<std::string> note_texts() {
    std::vector<std::string> texts;
    auto listed = test::wait(state_->core().list_notes(root_id()));
    // The streamed part of an expectation is evaluated when it fails, so the error is read just
    // when there is one. The check after it is still needed, because a failed EXPECT does not
    // leave the function.
    EXPECT_TRUE(listed) << listed.error().description();
    if (!listed) return texts;
    for (const auto& note : *listed) {
      auto text = test::wait(state_->core().get_display_content(note.id));
      EXPECT_TRUE(text) << text.error().description();
      if (text) texts.push_back(text->display);
    }
    // Sorted so that the tests can check by position without depending on the order in which notes
    // are listed.
    std::ranges::sort(texts);
    return texts;
  }
};

TEST_F(RecoveredTextAlertTest, TextLeftInTheRecoveryFolderIsOfferedAndRestoredAsNewNotes) {
  keep("note-1111-1.md", "# First kept\n\nTyped before a crash.\n");
  keep("note-2222-2.md", "Second kept\n");
  // This half-written file and the plain text file below must be passed over, which is why four
  // files give a count of two.
  keep(".note-3333-3.md.tmp", "half written\n");
  keep("notes.txt", "not a note\n");
  // Built after the files are in place. The callback is left empty since no recovery test opens
  // the conflict screen.
  MainWindowAlerts alerts{*state_, {}};
  ASSERT_TRUE(alerts.recovered_shown());
  ASSERT_EQ(alerts.recovered_files().size(), 2U);
  EXPECT_EQ(alerts.recovered_message(),
            QStringLiteral("Text that could not be saved when Marblewick last closed is kept in 2 files in %1. "
                           "Restore them as new notes?")
                .arg(QString::fromStdString(recovery().string())));

  // Restoring is a coroutine. Waiting here runs the event loop until it has finished, so the
  // checks that follow see the completed result.
  QCoro::waitFor(alerts.restore_recovered());
  EXPECT_FALSE(alerts.recovered_shown());
  // The message is dereferenced just when the check fails, which is exactly when it holds a value.
  EXPECT_FALSE(state_->error_message().has_value()) << *state_->error_message();
  const auto texts = note_texts();
  ASSERT_EQ(texts.size(), 2U);
  // Searched for instead of compared, so a note may hold more than the kept text, but that text
  // must be there in one piece.
  EXPECT_NE(texts[0].find("# First kept\n\nTyped before a crash.\n"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Second kept\n"), std::string::npos) << texts[1];
  EXPECT_FALSE(std::filesystem::exists(recovery() / "note-1111-1.md")) << "restored, it is not offered again";
  EXPECT_FALSE(std::filesystem::exists(recovery() / "note-2222-2.md"));
  EXPECT_TRUE(std::filesystem::exists(recovery() / "notes.txt"));
  ASSERT_TRUE(state_->selected_note().has_value()) << "the first restored note is opened";
  EXPECT_NE(state_->edited_note().written_text().value_or("").find("First kept"), std::string::npos);

  // Stands for the next launch: both restored files are gone, and the text file that remains does
  // not bring up the alert.
  MainWindowAlerts next_start{*state_, {}};
  EXPECT_FALSE(next_start.recovered_shown());
}

TEST_F(RecoveredTextAlertTest, NotNowKeepsTheTextForTheNextStart) {
  keep("note-4444-4.md", "Kept for later\n");
  {
    // The inner scope destroys this object before the file is read, so neither the close nor the
    // destruction may touch the kept text.
    MainWindowAlerts alerts{*state_, {}};
    ASSERT_TRUE(alerts.recovered_shown());
    // For a single file the message gives the path of the file itself; for several it gives their
    // number and the folder.
    EXPECT_EQ(alerts.recovered_message(),
              QStringLiteral("Text that could not be saved when Marblewick last closed is kept in %1. Restore it as "
                             "a new note?")
                  .arg(QString::fromStdString((recovery() / "note-4444-4.md").string())));
    alerts.closeRecovered();
    EXPECT_FALSE(alerts.recovered_shown());
  }
  EXPECT_EQ(test::read_file(recovery() / "note-4444-4.md"), "Kept for later\n");
  // Putting the question off must not create a note behind the user's back.
  EXPECT_TRUE(note_texts().empty());
  MainWindowAlerts next_start{*state_, {}};
  EXPECT_TRUE(next_start.recovered_shown());
}

// Text a quit kept on another disk (the notebook's was full) is offered
// with what recovery/ holds, and restored the same way.
TEST_F(RecoveredTextAlertTest, TextKeptOutsideTheConfigurationFolderIsOfferedToo) {
  const auto elsewhere = state_->paths().recovery_places().elsewhere;
  // Stops the test before front() is called, which is undefined on an empty list.
  ASSERT_FALSE(elsewhere.empty());
  std::filesystem::create_directories(elsewhere.front());
  test::write_file(elsewhere.front() / "note-5555-5.md", "Kept on another disk\n");
  keep("note-6666-6.md", "Kept beside the notebook\n");
  MainWindowAlerts alerts{*state_, {}};
  ASSERT_TRUE(alerts.recovered_shown());
  ASSERT_EQ(alerts.recovered_files().size(), 2U);
  // Each folder holding a file is named, the recovery folder first, separated by commas. Passing
  // both paths in one arg call fills the two places in a single pass, so a percent sign in the
  // first path is not taken for a placeholder.
  EXPECT_EQ(alerts.recovered_message(),
            QStringLiteral("Text that could not be saved when Marblewick last closed is kept in 2 files in %1, %2. "
                           "Restore them as new notes?")
                .arg(QString::fromStdString(recovery().string()), QString::fromStdString(elsewhere.front().string())));

  QCoro::waitFor(alerts.restore_recovered());
  const auto texts = note_texts();
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_NE(texts[0].find("Kept beside the notebook\n"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("Kept on another disk\n"), std::string::npos) << texts[1];
  // The file is removed from the place where it was found, so restoring has to remember each
  // file's full path.
  EXPECT_FALSE(std::filesystem::exists(elsewhere.front() / "note-5555-5.md")) << "restored, it is not offered again";
}

}  // namespace
}  // namespace mw::views::main_window
